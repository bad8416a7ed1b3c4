/*
 * Implements the font, drawing-context and colour-request helpers over wxWidgets and GTK. CFont
 * owns a wxFont built from a LOGFONT, while CDC only records what a WM_CTLCOLORSTATIC handler
 * selects into it. RequestStaticColours sends that message with a fresh CDC and copies the
 * recorded font, text colour and transparency onto the wx window; InvalidateStatic runs it before
 * a full refresh. GetDarkThemeLinkColours reads the theme's link colours by styling a temporary
 * "link" node under the control.
 */
#include "platform/ui/gdi.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <wx/font.h>
#include <wx/settings.h>
#include <wx/window.h>

CFont::CFont() = default;
CFont::~CFont() = default;

bool CFont::CreateFontIndirect(const LOGFONT& font)
{
    // A zero or negative size falls back to 8 points; weight 700 or more becomes bold and anything
    // lighter becomes normal.
    wxFontInfo info(font.pointSize > 0 ? font.pointSize : 8);
    info.FaceName(ToToolkit(font.faceName)).Italic(font.italic).Underlined(font.underline);
    if (font.weight >= 700)
        info.Bold();
    auto made = std::make_unique<wxFont>(info);
    // On failure the font held before is kept.
    if (!made->IsOk())
        return false;
    m_font = std::move(made);
    return true;
}

bool CFont::GetLogFont(LOGFONT& font) const
{
    if (!m_font)
        return false;
    font.faceName = FromToolkit(m_font->GetFaceName());
    font.pointSize = m_font->GetPointSize();
    // Weights come back as only 700 or 400, so a font created with weight 600 reads back as 400.
    font.weight = m_font->GetWeight() >= wxFONTWEIGHT_BOLD ? 700 : 400;
    font.italic = m_font->GetStyle() == wxFONTSTYLE_ITALIC;
    font.underline = m_font->GetUnderlined();
    return true;
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    // The previous value is returned so a handler can restore it.
    COLORREF old = m_textColour;
    m_textColour = colour;
    return old;
}

int CDC::SetBkMode(int mode)
{
    int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

// Same mapping as GetLogFont, read from the window's current font; false without a window or a
// valid font.
bool GetWindowFont(const CWnd& control, LOGFONT& font)
{
    wxWindow* w = control.GetSafeHwnd();
    if (w == nullptr)
        return false;
    wxFont f = w->GetFont();
    if (!f.IsOk())
        return false;
    font.faceName = FromToolkit(f.GetFaceName());
    font.pointSize = f.GetPointSize();
    font.weight = f.GetWeight() >= wxFONTWEIGHT_BOLD ? 700 : 400;
    font.italic = f.GetStyle() == wxFONTSTYLE_ITALIC;
    font.underline = f.GetUnderlined();
    return true;
}

namespace {
COLORREF ToColorRef(const GdkRGBA& c)
{
    // Each channel is clamped to 0..1 and rounded: 0.5 gives lround(127.5) = 128.
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return RGB(byte(c.red), byte(c.green), byte(c.blue));
}
}  // namespace

bool GetDarkThemeLinkColours(const CWnd& control, COLORREF& link, COLORREF& visited)
{
    wxWindow* w = control.GetSafeHwnd();
    if (w == nullptr || !wxSystemSettings::GetAppearance().IsDark())
        return false;
    GtkStyleContext* label = gtk_widget_get_style_context(static_cast<GtkWidget*>(w->GetHandle()));
    // A label's links are "link" nodes below it; the theme colours them by the link and visited states.
    GtkWidgetPath* path = gtk_widget_path_copy(gtk_style_context_get_path(label));
    gtk_widget_path_append_type(path, G_TYPE_NONE);
    gtk_widget_path_iter_set_object_name(path, -1, "link");
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_set_path(context, path);
    gtk_style_context_set_parent(context, label);
    GdkRGBA colour{};
    // The state is set on the context and also passed to the query, once for links and once for
    // visited links.
    gtk_style_context_set_state(context, GTK_STATE_FLAG_LINK);
    gtk_style_context_get_color(context, GTK_STATE_FLAG_LINK, &colour);
    link = ToColorRef(colour);
    gtk_style_context_set_state(context, GTK_STATE_FLAG_VISITED);
    gtk_style_context_get_color(context, GTK_STATE_FLAG_VISITED, &colour);
    visited = ToColorRef(colour);
    g_object_unref(context);
    gtk_widget_path_unref(path);
    return true;
}

HBRUSH RequestStaticColours(CWnd& control)
{
    CDC dc;
    // The handler answers with a brush and records its font and colours in dc.
    auto brush = static_cast<HBRUSH>(
        control.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc), 0));
    wxWindow* w = control.GetSafeHwnd();
    if (w == nullptr)
        return brush;
    // A font is applied only when the handler selected one that holds a toolkit font; otherwise
    // the control keeps its font.
    if (const CFont* font = dc.GetFont(); font != nullptr && font->GetToolkitFont() != nullptr)
        w->SetFont(*font->GetToolkitFont());
    COLORREF c = dc.GetTextColor();
    // The text colour is always applied, so a handler that sets none leaves the CDC default of 0,
    // which is black.
    w->SetForegroundColour(wxColour(GetRValue(c), GetGValue(c), GetBValue(c)));
    // A transparent background with the null brush lets the parent's background show: the
    // control keeps no background colour of its own.
    if (dc.GetBkMode() == TRANSPARENT && brush == NULL_BRUSH)
        w->SetBackgroundColour(wxNullColour);
    return brush;
}

void InvalidateStatic(CWnd& control)
{
    // Colours are applied before the refresh so the redraw uses them.
    RequestStaticColours(control);
    if (wxWindow* w = control.GetSafeHwnd())
        w->Refresh(true);
}
