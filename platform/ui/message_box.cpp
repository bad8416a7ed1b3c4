/*
 * Shows modal message boxes. Each box goes to a test hook if one is set, is written to standard
 * error if no GUI toolkit runs, or is otherwise shown on screen. An empty caption is first
 * replaced by the application title. RunBox builds a dialog with an optional theme icon, wrapped
 * text and an OK or Yes/No button row, and runs it through RunModal on its own event loop.
 * Buttons, Esc and the close button each store an answer and exit that loop.
 */
#include "platform/ui/message_box.h"

#include "platform/ui/icon_image.h"
#include "platform/ui/modal_loop.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cstdio>
#include <vector>

namespace {
MessageBoxHook& Hook()
{
    // A function-local static, shared by every box and created on first use.
    static MessageBoxHook hook;
    return hook;
}

// The top-level window that owns a box: the owner's, else the application's main window.
wxWindow* OwnerWindow(const CWnd* owner)
{
    wxWindow* w = owner ? owner->GetSafeHwnd() : nullptr;
    if (!w) {
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd)
            w = app->m_pMainWnd->GetSafeHwnd();
    }
    // The box is parented to the top-level window around the control, so it centres on the whole
    // window; null means the box has no parent.
    return w ? wxGetTopLevelParent(w) : nullptr;
}

struct IconKind {
    unsigned type;
    const char* themeName;
    const char* spoken;
};
constexpr IconKind kIcons[] = {
    {MB_ICONEXCLAMATION, "dialog-warning", "Warning"},
    {MB_ICONINFORMATION, "dialog-information", "Information"},
    {MB_ICONQUESTION, "dialog-question", "Question"},
};

struct ButtonKind {
    int answer;
    const char* label;
};

int RunBox(wxWindow* parent, const MessageBoxRecord& record)
{
    wxDialog box(parent, wxID_ANY, ToToolkit(record.caption), wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // Only the low four bits choose the buttons; any value other than MB_YESNO gives a single OK.
    const bool yesNo = (record.type & 0x0F) == MB_YESNO;
    const std::vector<ButtonKind> buttons =
        yesNo ? std::vector<ButtonKind>{{IDYES, "&Yes"}, {IDNO, "&No"}} : std::vector<ButtonKind>{{IDOK, "OK"}};
    const int escapeAnswer = yesNo ? IDNO : IDOK;
    // MB_DEFBUTTON2 is ignored when there is only one button; with MB_YESNO|MB_DEFBUTTON2, No
    // becomes the default and gets the focus.
    const std::size_t defaultIndex = (record.type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const IconKind& kind : kIcons) {
        // The icon bits must equal a kind exactly, and the three values differ, so at most one
        // icon is added.
        if ((record.type & 0xF0) != kind.type)
            continue;
        // GTK's own message dialog draws no icon; the box shows the theme's, as the desktop draws it.
        auto* icon = new wxStaticBitmap(&box, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(48, 48));
        ShowThemeIcon(icon, kind.themeName, 48, kind.spoken);
        row->Add(icon, 0, wxALL, 12);
    }
    auto* text = new wxStaticText(&box, wxID_ANY, ToToolkit(record.text));
    text->Wrap(box.FromDIP(420));
    row->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT | wxLEFT, 12);

    // The answer starts as the Esc answer, so a loop ended any other way returns No or OK.
    int answer = escapeAnswer;
    wxGUIEventLoop loop;
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    wxButton* defaultButton = nullptr;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new wxButton(&box, wxID_ANY, buttons[i].label);
        const int value = buttons[i].answer;
        // answer and loop are locals captured by reference; this holds because the box and its
        // buttons are destroyed before RunBox returns.
        b->Bind(wxEVT_BUTTON, [&answer, &loop, value](wxCommandEvent&) {
            answer = value;
            loop.Exit();
        });
        buttonRow->Add(b, 0, wxLEFT, 6);
        if (i == defaultIndex) {
            b->SetDefault();
            defaultButton = b;
        }
    }
    box.Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& e) {
        // Other keys go on to the usual handling, so Enter still reaches the default button.
        if (e.GetKeyCode() != WXK_ESCAPE)
            return e.Skip();
        answer = escapeAnswer;
        loop.Exit();
    });
    box.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
        // The close is vetoed, so the dialog lives until the loop ends; RunModal hides it
        // afterwards.
        if (e.CanVeto())
            e.Veto();
        answer = escapeAnswer;
        if (loop.IsRunning())
            loop.Exit();
    });

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    column->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    box.SetSizer(column);
    // The title bar shows the whole caption: the box is at least as wide as the caption in a
    // title font (bold and a little larger) with room for the title bar's buttons.
    int captionWidth = 0;
    wxFont titleFont = box.GetFont().Bold().Scaled(1.2f);
    box.GetTextExtent(ToToolkit(record.caption), &captionWidth, nullptr, nullptr, nullptr, &titleFont);
    wxSize size = column->GetMinSize();
    // For example, a caption 300 pixels wide and a sizer minimum of 350 give max(350, 300 + 120) =
    // 420 at scale 1.
    size.x = std::max(size.x, captionWidth + box.FromDIP(120));
    box.SetClientSize(size);
    box.Layout();
    box.CentreOnParent();

    // Screen readers say the caption, not the kind of box.
    if (AtkObject* a = gtk_widget_get_accessible(static_cast<GtkWidget*>(box.GetHandle()))) {
        atk_object_set_role(a, ATK_ROLE_ALERT);
        atk_object_set_name(a, record.caption.c_str());
    }
    // defaultButton is never null here, because defaultIndex is always 0 or, with two buttons, 1.
    RunModal(&box, loop, [defaultButton] { defaultButton->SetFocus(); });
    return answer;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

int ShowMessageBox(const CWnd* owner, const std::string& text, const std::string& caption, unsigned type)
{
    MessageBoxRecord record{text, caption.empty() ? AfxGetAppTitle() : caption, type, owner};
    if (Hook())
        return Hook()(record);
    // Without an application object, or with a non-GUI one, no window can be made.
    if (!wxTheApp || !wxTheApp->IsGUI()) {
        // No toolkit (a tool or test without a display): the box can only be written out.
        std::fprintf(stderr, "%s: %s\n", record.caption.c_str(), record.text.c_str());
        // The answer is the one Esc would give: No for Yes/No, otherwise OK.
        return (type & 0x0F) == MB_YESNO ? IDNO : IDOK;
    }
    return RunBox(OwnerWindow(owner), record);
}
