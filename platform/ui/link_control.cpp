#include "platform/ui/link_control.h"

#include "platform/ui/mouse.h"

#include <gtk/gtk.h>

namespace {
// The keys a focused link answers, for when the dialog's own key handling has not taken them.
gboolean OnLinkKey(GtkWidget*, GdkEventKey* key, gpointer data)
{
    auto* control = static_cast<CWnd*>(data);
    const bool shift = (key->state & GDK_SHIFT_MASK) != 0;
    switch (key->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
        control->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
        return TRUE;
    case GDK_KEY_F10:
        if (!shift)
            return FALSE;
        [[fallthrough]];
    case GDK_KEY_Menu:
        control->SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
        return TRUE;
    default:
        return FALSE;
    }
}
// A label takes the focus only when its text is selectable; the link takes it as a button does
// and hands it on at the next Tab.
gboolean OnLinkFocus(GtkWidget* widget, GtkDirectionType, gpointer)
{
    if (gtk_widget_has_focus(widget))
        return FALSE;
    gtk_widget_grab_focus(widget);
    return TRUE;
}
}  // namespace

void TemplateStaticText::MakeFocusable()
{
    m_focusable = true;
    SetCanFocus(true);
}

void MakeLinkControl(CWnd& control)
{
    auto* text = dynamic_cast<TemplateStaticText*>(control.GetSafeHwnd());
    if (!text)
        return;
    text->MakeFocusable();
    auto* widget = static_cast<GtkWidget*>(text->GetHandle());
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "quillo-link");
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnLinkKey), &control);
    g_signal_connect(widget, "focus", G_CALLBACK(OnLinkFocus), nullptr);
    if (AtkObject* a = gtk_widget_get_accessible(widget))
        atk_object_set_role(a, ATK_ROLE_LINK);
}
