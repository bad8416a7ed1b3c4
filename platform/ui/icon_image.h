#pragma once
// Images of icon controls that stay sharp at every scale of the display (GDK_SCALE): the theme's
// icons by name, and the program's own icons drawn from their SVG resource (or the largest PNG).
#include <string>

class wxWindow;

// Shows the theme's icon name at size x size logical pixels in the image control; accessibleName
// is what a screen reader says for it.
void ShowThemeIcon(wxWindow* image, const char* name, int size, const std::string& accessibleName);

// Shows icon resource id (res/icon-<id>.svg, else res/icon-<id>-<size>.png) at size x size
// logical pixels in the image control; false when the resource is missing.
bool ShowResourceIcon(wxWindow* image, int id, int size);
