#pragma once
// A control's text in the theme's colour for errors and warnings (readable on light and dark
// themes alike), or back in its normal colour.
class CWnd;

void ShowAsWarning(CWnd& control, bool warning);
// Whether the control's text shows in that colour now.
bool ShowsAsWarning(const CWnd& control);
