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
// A label takes the focus only when its text is selectable (its own focus grab does nothing
// otherwise); the link takes it as any other widget does, and hands it on at the next Tab.
void OnLinkGrabFocus(GtkWidget* widget, gpointer)
{
    GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET))->grab_focus(widget);
}
}  // namespace

void TemplateStaticText::MakeFocusable()
{
    m_focusable = true;
    SetCanFocus(true);
    // Made as a widget that takes no focus, the toolkit's wrapper stops every focus move at it;
    // that stop goes, so Tab and Shift+Tab reach it.
    auto* widget = static_cast<GtkWidget*>(GetHandle());
    g_signal_handlers_disconnect_matched(widget, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                         g_signal_lookup("focus", GTK_TYPE_WIDGET), 0, nullptr, nullptr, this);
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
    g_signal_connect(widget, "grab-focus", G_CALLBACK(OnLinkGrabFocus), nullptr);
    if (AtkObject* a = gtk_widget_get_accessible(widget))
        atk_object_set_role(a, ATK_ROLE_LINK);
}
