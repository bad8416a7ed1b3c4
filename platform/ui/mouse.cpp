#include "platform/ui/mouse.h"

#include "platform/ui/cursor.h"
#include "platform/ui/gdi.h"

#include <gtk/gtk.h>
#include <wx/cursor.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

namespace {
CWnd* g_capture = nullptr;

LPARAM PointParam(const wxPoint& p) { return MAKELPARAM(p.x, p.y); }

GtkWidget* Widget(const wxWindow* w) { return static_cast<GtkWidget*>(w->GetHandle()); }
}  // namespace

// What the toolkit's handlers of one route share.
struct MouseRoute::State {
    CWnd* control = nullptr;   // null once the route has ended
    bool cursorShown = false;  // the control's cursor shows on the window it draws on

    wxWindow* Window() const { return control ? control->GetSafeHwnd() : nullptr; }

    // A control without a window of its own (a label) can only show its cursor on the window
    // around it, where the toolkit would leave it for the whole window once set. So the route
    // sets that cursor itself while the pointer is over the control, and takes it back as soon as
    // the pointer is anywhere else.
    void ShowCursor(bool overControl)
    {
        if (!overControl && !cursorShown)
            return;  // the window's own cursor shows: nothing to take back
        wxWindow* w = Window();
        GdkWindow* drawnOn = w ? gtk_widget_get_window(Widget(w)) : nullptr;
        if (drawnOn == nullptr)
            return;
        GdkCursor* cursor = nullptr;
        if (overControl) {
            HCURSOR before = GetCursor();
            SetCursor(nullptr);
            if (control->SendMessage(WM_SETCURSOR, 0, 0) != 0 && GetCursor() != nullptr)
                cursor = GetCursor()->GetCursor();
            SetCursor(before);
        }
        if (cursor == nullptr && !cursorShown)
            return;
        cursorShown = cursor != nullptr;
        gdk_window_set_cursor(drawnOn, cursor);
    }

    // The pointer at screen point p, seen by the window around the control (leaving it when
    // leaving). Over a control without a window of its own this is the control's move; elsewhere
    // only the holder of the capture hears of it.
    void PointerAround(wxPoint screen, bool leaving)
    {
        wxWindow* w = Window();
        if (w == nullptr)
            return;
        const wxPoint p = w->ScreenToClient(screen);
        const bool inside = wxRect(w->GetClientSize()).Contains(p);
        const bool ownWindow = gtk_widget_get_has_window(Widget(w));
        if (!ownWindow)
            ShowCursor(inside && !leaving);
        if (inside && !leaving) {
            if (!ownWindow)
                control->SendMessage(WM_MOUSEMOVE, 0, PointParam(p));
            return;  // a control with a window of its own hears its moves itself
        }
        if (g_capture == control)
            control->SendMessage(WM_MOUSEMOVE, 0, PointParam(inside ? wxPoint(-1, -1) : p));
    }
};

namespace {
// The window around sees every crossing and move over it first, before the toolkit hands a move
// over a windowless child to that child (and an enter to no child at all).
gboolean OnEventAround(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto& state = *static_cast<std::shared_ptr<MouseRoute::State>*>(data);
    switch (event->type) {
    case GDK_MOTION_NOTIFY:
        state->PointerAround({static_cast<int>(event->motion.x_root), static_cast<int>(event->motion.y_root)}, false);
        break;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
        state->PointerAround({static_cast<int>(event->crossing.x_root), static_cast<int>(event->crossing.y_root)},
                             event->type == GDK_LEAVE_NOTIFY);
        break;
    default:
        break;
    }
    return FALSE;
}

void ForgetState(gpointer data, GClosure*)
{
    delete static_cast<std::shared_ptr<MouseRoute::State>*>(data);
}
}  // namespace

MouseRoute::MouseRoute(CWnd& control) : m_state(std::make_shared<State>())
{
    wxWindow* w = control.GetSafeHwnd();
    if (w == nullptr)
        return;
    m_state->control = &control;
    std::shared_ptr<State> state = m_state;
    // A control with a window of its own hears its moves and its leaving itself.
    w->Bind(wxEVT_MOTION, [state, w](wxMouseEvent& e) {
        e.Skip();
        if (state->control && gtk_widget_get_has_window(Widget(w))) {
            state->ShowCursor(true);
            state->control->SendMessage(WM_MOUSEMOVE, 0, PointParam(e.GetPosition()));
        }
    });
    w->Bind(wxEVT_LEAVE_WINDOW, [state, w](wxMouseEvent& e) {
        e.Skip();
        if (state->control && gtk_widget_get_has_window(Widget(w))) {
            state->ShowCursor(w->GetScreenRect().Contains(wxGetMousePosition()));
            state->PointerAround(w->ClientToScreen(e.GetPosition()), true);
        }
    });
    w->Bind(wxEVT_LEFT_DOWN, [state](wxMouseEvent& e) {
        if (state->control)
            state->control->SendMessage(WM_LBUTTONDOWN, 1, PointParam(e.GetPosition()));
        else
            e.Skip();
    });
    w->Bind(wxEVT_CONTEXT_MENU, [state](wxContextMenuEvent& e) {
        if (state->control)  // (-1, -1) from the keyboard
            state->control->SendMessage(WM_CONTEXTMENU, 0, PointParam(e.GetPosition()));
    });
    if (wxWindow* around = w->GetParent(); around && around->m_wxwindow)
        g_signal_connect_data(around->m_wxwindow, "event", G_CALLBACK(OnEventAround),
                              new std::shared_ptr<State>(state), ForgetState, GConnectFlags{});
}

MouseRoute::~MouseRoute()
{
    if (m_state->control != nullptr && g_capture == m_state->control)
        ReleaseCapture();
    m_state->control = nullptr;
}

CWnd* SetCapture(CWnd& window)
{
    CWnd* before = g_capture;
    g_capture = &window;
    if (before != nullptr && before != &window)
        before->SendMessage(WM_CAPTURECHANGED, 0, 0);
    return before;
}

bool ReleaseCapture()
{
    g_capture = nullptr;
    return true;
}

CWnd* GetCapture() { return g_capture; }

bool GetClientRect(const CWnd& window, RECT& rect)
{
    rect = RECT{};
    wxWindow* w = window.GetSafeHwnd();
    if (w == nullptr)
        return false;
    wxSize size = w->GetClientSize();
    rect.right = size.x;
    rect.bottom = size.y;
    return true;
}

void ClientToScreen(const CWnd& window, POINT& point)
{
    if (wxWindow* w = window.GetSafeHwnd()) {
        wxPoint p = w->ClientToScreen(wxPoint(point.x, point.y));
        point = {p.x, p.y};
    }
}

void ScreenToClient(const CWnd& window, POINT& point)
{
    if (wxWindow* w = window.GetSafeHwnd()) {
        wxPoint p = w->ScreenToClient(wxPoint(point.x, point.y));
        point = {p.x, p.y};
    }
}
