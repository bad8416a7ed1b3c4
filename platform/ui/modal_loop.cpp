#include "platform/ui/modal_loop.h"

#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

void RunModal(wxWindow* top, wxGUIEventLoop& loop, const std::function<void()>& shown)
{
    // The focus goes back where it was when the window closes, as the user left it.
    wxWeakRef<wxWindow> previousFocus(wxWindow::FindFocus());
    {
        // The toolkit's own modal run would grab the input for this window and so block every
        // window opened from it; disabling the others does what a modal window needs.
        wxWindowDisabler disabler(top);
        top->Show();
        if (shown)
            shown();
        top->Raise();
        loop.Run();
        top->Hide();
    }
    if (previousFocus)
        previousFocus->SetFocus();
}
