#pragma once
// Static text controls of the templates, and what makes one of them a link a keyboard can reach:
// a tab stop with the accessible role "link". Enter and the space bar reach a focused link as
// WM_KEYDOWN with VK_RETURN, Shift+F10 and the Menu key as WM_CONTEXTMENU from the keyboard.
#include "platform/ui/wnd.h"

#include <wx/stattext.h>

// A template's static text; it takes the focus only once it has been made a link.
class TemplateStaticText : public wxStaticText {
public:
    using wxStaticText::wxStaticText;
    bool AcceptsFocus() const override { return m_focusable; }
    bool AcceptsFocusFromKeyboard() const override { return m_focusable; }
    void MakeFocusable();

private:
    bool m_focusable = false;
};

// Makes the control (a static text of a template, attached) a link. Done before the dialog shows,
// it joins the tab order in its template place.
void MakeLinkControl(CWnd& control);
