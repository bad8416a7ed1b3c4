/*
 * Switches a control's text between the theme's error colour and its own colour, and uses whether
 * a foreground colour is explicitly set as the record of which state it is in.
 */
#include "platform/ui/warning_text.h"

#include "platform/ui/wnd.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace {
wxColour ThemeWarningColour(wxWindow* w)
{
    GdkRGBA colour{0.75, 0.11, 0.16, 1.0};  // where the theme names none
    if (auto* widget = static_cast<GtkWidget*>(w->GetHandle()))
        gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "error_color", &colour);
    // Each channel, from 0 to 1, is scaled and rounded to the nearest byte: 0.5 gives 128.
    return wxColour(static_cast<unsigned char>(colour.red * 255 + 0.5), static_cast<unsigned char>(colour.green * 255 + 0.5),
                    static_cast<unsigned char>(colour.blue * 255 + 0.5));
}
}  // namespace

void ShowAsWarning(CWnd& control, bool warning)
{
    wxWindow* w = control.GetSafeHwnd();
    if (!w || warning == ShowsAsWarning(control))
        return;
    // An unset colour gives the control back the theme's own.
    w->SetForegroundColour(warning ? ThemeWarningColour(w) : wxNullColour);
    w->Refresh();
}

bool ShowsAsWarning(const CWnd& control)
{
    wxWindow* w = control.GetSafeHwnd();
    return w && w->UseForegroundColour();
}
