#pragma once
// How every modal window of the program runs (dialogs, property sheets, message boxes): the
// windows that exist when it opens are disabled until it closes, but nothing grabs the input, so
// a window opened meanwhile (the help viewer, which belongs to the desktop) keeps working.
#include <functional>

class wxWindow;
class wxGUIEventLoop;

// Shows top, calls shown() and runs loop until loop.Exit(); then hides top and gives the focus
// back to the control that had it when RunModal was called.
void RunModal(wxWindow* top, wxGUIEventLoop& loop, const std::function<void()>& shown = {});
