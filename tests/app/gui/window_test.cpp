// The layer's windows on a real display (run under Xvfb): the main dialog built from its template,
// the data exchange and its 80-character rule, the combo box mirrored into its control, the system
// menu. Boxes go to the test seam; each test drives the modal dialog from inside its loop.
#include "app/add_recipient_dlg.h"
#include "app/resource_ids.h"
#include "app/sender_app.h"
#include "app/core/account_password.h"
#include "app/sender_dlg.h"
#include "app/settings_dlg.h"
#include "app/settings_file.h"
#include "platform/text/utf8_text.h"
#include "platform/ui/drop_down_list.h"
#include "platform/ui/menu.h"
#include "platform/ui/warning_text.h"
#include "platform/ui/win_app.h"
#include "tests/support/gui_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ASSERT_EQ(AfxGetApp(), &g_senderApp) << "the program's application object gives the title";
        // The main dialog reads and creates its files in the current folder.
        folder = std::filesystem::temp_directory_path() / ("quillo-window-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::ofstream(folder / "recipients.txt") << "b@sms.example\nA@sms.example\n";
        std::ofstream(folder / "quillo.cfg") << "me@example.org 127.0.0.1";
        SetMessageBoxHook([this](const MessageBoxRecord& r) {
            boxes.push_back(r);
            return (r.type & 0x0F) == MB_YESNO ? yesNoAnswer : IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        std::filesystem::current_path("/");
        std::filesystem::remove_all(folder);
    }

    // Runs dialog modally; step runs inside its loop, once the window is up.
    static int RunWith(CDialog& dialog, std::function<void()> step)
    {
        wxTheApp->CallAfter([step] { step(); });
        return dialog.DoModal();
    }

    static wxTextCtrl* Edit(CDialog& d, int id) { return dynamic_cast<wxTextCtrl*>(d.GetDlgItem(id)); }

    static bool HasFocusWithinItsWindow(wxWindow* w)
    {
        auto* widget = static_cast<GtkWidget*>(w->GetHandle());
        if (GTK_IS_SCROLLED_WINDOW(widget))
            widget = gtk_bin_get_child(GTK_BIN(widget));
        return gtk_widget_is_focus(widget);
    }

    // The texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxRecord& r : boxes)
            texts.push_back(r.text);
        return texts;
    }

    std::filesystem::path folder;
    std::vector<MessageBoxRecord> boxes;
    int yesNoAnswer = IDYES;
};

TEST_F(WindowTest, MainDialogHasTheTemplatesSizeInDialogUnits)
{
    CSenderDlg dialog;
    wxSize client, base;
    wxFont font;
    bool subjectFocused = false;
    RunWith(dialog, [&] {
        client = dialog.GetSafeHwnd()->GetClientSize();
        wxWindow* panel = dialog.GetDlgItem(IDC_SUBJECT)->GetParent();
        font = dialog.GetDlgItem(IDC_SUBJECT)->GetFont();
        base = wxSize(panel->GetCharWidth(), panel->GetCharHeight());
        subjectFocused = HasFocusWithinItsWindow(dialog.GetDlgItem(IDC_SUBJECT));
        dialog.EndDialog(IDCANCEL);
    });
    // The dialog font is the desktop's own; the dialog units follow its base units.
    EXPECT_EQ(font.GetPointSize(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize());
    EXPECT_EQ(font.GetFaceName(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    EXPECT_EQ(client, wxSize(DialogUnitsToPixelsX(330, base.x), DialogUnitsToPixelsY(199, base.y)));
    EXPECT_TRUE(subjectFocused);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, AWordLongerThanTheMessageLineWraps)
{
    CSenderDlg dialog;
    bool wrapped = false;
    RunWith(dialog, [&] {
        // 80 characters and no place to break a line, as in a long web address.
        Edit(dialog, IDC_MESSAGE)->ChangeValue(std::string(80, 'w'));
        // Measured once the view has laid the text out, which it does before the toolkit's idle time.
        wxTheApp->CallAfter([&] {
            auto* view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(Edit(dialog, IDC_MESSAGE)->GetHandle())));
            GtkTextIter at;
            gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &at);
            wrapped = gtk_text_view_forward_display_line(view, &at);  // a second line on screen
            dialog.EndDialog(IDCANCEL);
        });
    });
    EXPECT_TRUE(wrapped);
}

TEST_F(WindowTest, OverlongMessageIsRefusedWithFocusAndSelectionBack)
{
    CSenderDlg dialog;
    bool stayedOpen = false, focused = false;
    long from = -1, to = -1;
    int result = RunWith(dialog, [&] {
        // Typing cannot get past 80 characters; text put in by the program can.
        dialog.m_message = std::string(81, 'x');
        dialog.UpdateData(false);
        dialog.GetDlgItem(IDC_SEND)->SetFocus();
        dialog.SendMessage(WM_COMMAND, IDOK);
        stayedOpen = dialog.GetSafeHwnd() && dialog.GetSafeHwnd()->IsShown();
        focused = HasFocusWithinItsWindow(dialog.GetDlgItem(IDC_MESSAGE));
        Edit(dialog, IDC_MESSAGE)->GetSelection(&from, &to);
        // Exactly 80 characters (here 160 bytes) pass.
        std::string eighty;
        for (int i = 0; i < 80; ++i)
            eighty += "\xc3\xa9";
        dialog.m_message = eighty;
        dialog.UpdateData(false);
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(focused);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 81);
    // Validated first; then the unsent text is to be discarded (the answer is Yes).
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Discard the unsent message?");
    EXPECT_EQ(boxes[0].text, "Please enter no more than 80 characters.");
    EXPECT_EQ(boxes[0].caption, "Quillo");
    EXPECT_EQ(boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(CountCharacters(dialog.m_message), 80u);
}

TEST_F(WindowTest, PastedTextIsCutAtTheLimit)
{
    CSenderDlg dialog;
    std::string value;
    long at = -1;
    RunWith(dialog, [&] {
        wxTextCtrl* message = Edit(dialog, IDC_MESSAGE);
        message->ChangeValue("abc");
        message->SetInsertionPoint(1);
        message->WriteText(wxString(100, 'y'));
        value = FromToolkit(message->GetValue());
        at = message->GetInsertionPoint();
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(value, "a" + std::string(77, 'y') + "bc");
    EXPECT_EQ(at, 78);
}

TEST_F(WindowTest, CancelAndTheSystemMenusCloseDoNotValidate)
{
    for (UINT close : {SC_CLOSE, UINT(0)}) {
        CSenderDlg dialog;
        int result = RunWith(dialog, [&] {
            dialog.m_message = std::string(90, 'x');
            dialog.UpdateData(false);
            if (close)
                dialog.SendMessage(WM_SYSCOMMAND, close);
            else
                dialog.SendMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    // Only the question about the unsent text, once per close.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, "Discard the unsent message?"));
}

TEST_F(WindowTest, ClosingWithUnsentTextAsksAndNoKeepsTheText)
{
    struct Case {
        const char* how;
        std::function<void(CSenderDlg&)> close;
    };
    const Case closes[] = {
        {"Close", [](CSenderDlg& d) { d.SendMessage(WM_COMMAND, IDOK); }},
        {"Esc", [](CSenderDlg& d) { d.SendMessage(WM_COMMAND, IDCANCEL); }},
        {"Exit", [](CSenderDlg& d) { d.SendMessage(WM_COMMAND, ID_PROGRAM_EXIT); }},
        {"window menu Close", [](CSenderDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }},
    };
    for (const Case& c : closes) {
        SCOPED_TRACE(c.how);
        boxes.clear();
        yesNoAnswer = IDNO;
        CSenderDlg dialog;
        bool stayed = false;
        std::string kept;
        int result = RunWith(dialog, [&] {
            Edit(dialog, IDC_MESSAGE)->ChangeValue("unsent");
            c.close(dialog);
            stayed = dialog.GetSafeHwnd()->IsShown();
            kept = FromToolkit(Edit(dialog, IDC_MESSAGE)->GetValue());
            yesNoAnswer = IDYES;
            c.close(dialog);
        });
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, "unsent");
        EXPECT_EQ(result, c.how == std::string("Close") || c.how == std::string("Exit") ? IDOK : IDCANCEL);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Discard the unsent message?");
        EXPECT_EQ(boxes[0].caption, "Quillo");
        EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    // Empty fields close without a question.
    boxes.clear();
    CSenderDlg empty;
    EXPECT_EQ(RunWith(empty, [&] { empty.SendMessage(WM_COMMAND, IDCANCEL); }), IDCANCEL);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, SystemMenuEndsWithTheAboutItem)
{
    CSenderDlg dialog;
    std::vector<std::pair<UINT, std::string>> items;
    RunWith(dialog, [&] {
        CMenu* menu = dialog.GetSystemMenu(false);
        for (int i = 0; i < menu->GetMenuItemCount(); ++i)
            items.emplace_back(menu->GetItem(i).separator ? 0 : menu->GetItem(i).id, menu->GetItem(i).text);
        dialog.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].first, SC_MINIMIZE);
    EXPECT_EQ(items[1].first, SC_CLOSE);
    EXPECT_EQ(items[2], std::make_pair(0u, std::string()));
    EXPECT_EQ(items[3], std::make_pair(IDM_ABOUTBOX, std::string("&About Quillo...")));
}

TEST_F(WindowTest, RecipientListIsMirroredIntoItsControl)
{
    CSenderDlg dialog;
    std::vector<std::string> shown;
    int selection = CB_ERR;
    RunWith(dialog, [&] {
        dialog.m_recipientBox.AddString("0@sms.example");
        auto* combo = dynamic_cast<DropDownList*>(dialog.GetDlgItem(IDC_RECIPIENTS));
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            shown.push_back(FromToolkit(combo->GetString(i)));
        combo->SetSelection(2);  // the user's choice
        selection = dialog.m_recipientBox.GetCurSel();
        dialog.SendMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"0@sms.example", "A@sms.example", "b@sms.example"}));
    EXPECT_EQ(selection, 2);
    // The entries and the choice outlive the window.
    EXPECT_EQ(dialog.m_recipientBox.GetLBText(dialog.m_recipientBox.GetCurSel()), "b@sms.example");
}

TEST_F(WindowTest, NamedRecipientsShowTheirNameWithTheAddressBeside)
{
    std::ofstream(folder / "recipients.txt", std::ios::trunc)
        << "b@sms.example\nZed Mayer <5551234567@vtext.com>\n\"Adams, Al\" <1@x.example>\n";
    CSenderDlg dialog;
    std::vector<std::string> shown;
    int jumped = -1;
    std::string description;
    RunWith(dialog, [&] {
        auto* combo = dynamic_cast<DropDownList*>(dialog.GetDlgItem(IDC_RECIPIENTS));
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            shown.push_back(FromToolkit(combo->GetString(i)));
        jumped = combo->JumpTarget('z');  // typing goes by the name
        dialog.m_recipientBox.SetCurSel(jumped);
        description = atk_object_get_description(gtk_widget_get_accessible(static_cast<GtkWidget*>(combo->GetHandle())));
        dialog.SendMessage(WM_COMMAND, IDCANCEL);
    });
    // Sorted by what shows first; the entry itself is still the file's line.
    EXPECT_EQ(shown, (std::vector<std::string>{"Adams, Al", "b@sms.example", "Zed Mayer"}));
    EXPECT_EQ(jumped, 2);
    EXPECT_EQ(dialog.m_recipientBox.GetLBText(2), "Zed Mayer <5551234567@vtext.com>");
    EXPECT_EQ(description, "Zed Mayer, 5551234567@vtext.com");
}

TEST_F(WindowTest, TheLineUnderTheMessageCountsCharactersAndSms)
{
    const std::string zhe = "\xD0\xB6";  // outside the GSM alphabet
    struct Case {
        std::string text;
        const char* count;
        const char* sms;
        bool warning;
    };
    const Case cases[] = {
        {"", "0 / 80", "1 SMS (GSM 7-bit)", false},
        {"Meet at the station at 8", "24 / 80", "1 SMS (GSM 7-bit)", false},
        {zhe + std::string(69, 'a'), "70 / 80", "Unicode: 1 SMS of 70 characters", false},
        {zhe + std::string(70, 'a'), "71 / 80", "Unicode: 2 SMS of 67 characters each", true},
        {"back to one", "11 / 80", "1 SMS (GSM 7-bit)", false},
    };
    CSenderDlg dialog;
    RunWith(dialog, [&] {
        auto* count = dialog.GetDlgItem(IDC_MESSAGE_COUNT);
        auto* sms = dialog.GetDlgItem(IDC_SMS_COUNT);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            Edit(dialog, IDC_MESSAGE)->SetValue(ToToolkit(c.text));  // as typing changes it
            EXPECT_EQ(FromToolkit(count->GetLabel()), c.count);
            EXPECT_EQ(FromToolkit(sms->GetLabel()), c.sms);
            EXPECT_EQ(count->UseForegroundColour(), c.warning);
            EXPECT_EQ(sms->UseForegroundColour(), c.warning);
        }
        dialog.m_message.clear();
        dialog.SendMessage(WM_COMMAND, IDCANCEL);
    });
}

// The Add Recipient dialog on a real window, with a gateways.txt of the user's that retires and
// moves a shipped gateway: its status and address show as the number is typed, a number of the
// wrong length is refused, and OK adds the line.
TEST_F(WindowTest, AddRecipientShowsTheAddressAndRefusesAWrongNumber)
{
    std::ofstream(folder / "gateways.txt")
        << "gateway google-fi \"Google Fi\" US \"{number}@fi.example\" national:10 unknown retired:2024-01-05 \"Moved.\"\n";
    const std::string before = "b@sms.example\nA@sms.example\n";
    CAddRecipientDlg dialog;
    std::string choice, status, refusedAddress, address;
    bool stayed = false, addressWarns = false;
    int result = RunWith(dialog, [&] {
        auto* gateways = dynamic_cast<DropDownList*>(dialog.GetDlgItem(IDC_GATEWAY));
        int fi = -1;
        for (unsigned i = 0; i < gateways->GetCount(); ++i)
            if (FromToolkit(gateways->GetString(i)).rfind("Google Fi", 0) == 0)
                fi = static_cast<int>(i);
        ASSERT_GE(fi, 0);
        choice = FromToolkit(gateways->GetString(static_cast<unsigned>(fi)));
        gateways->SetSelection(fi);
        wxCommandEvent chosen(wxEVT_COMBOBOX, gateways->GetId());
        chosen.SetEventObject(gateways);
        gateways->GetEventHandler()->ProcessEvent(chosen);
        status = FromToolkit(dialog.GetDlgItem(IDC_GATEWAY_STATUS)->GetLabel());
        Edit(dialog, IDC_RECIPIENT_NAME)->SetValue("  Jo Smith ");
        Edit(dialog, IDC_PHONE_NUMBER)->SetValue("(555) 123-456");
        refusedAddress = FromToolkit(dialog.GetDlgItem(IDC_NEW_ADDRESS)->GetLabel());
        addressWarns = dialog.GetDlgItem(IDC_NEW_ADDRESS)->UseForegroundColour();
        dialog.SendMessage(WM_COMMAND, IDOK);
        stayed = dialog.GetSafeHwnd()->IsShown();
        Edit(dialog, IDC_PHONE_NUMBER)->SetValue("(555) 123-4567");
        address = FromToolkit(dialog.GetDlgItem(IDC_NEW_ADDRESS)->GetLabel());
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(choice, "Google Fi \xC2\xB7 US \xC2\xB7 retired");
    EXPECT_EQ(status, "Retired: stopped delivering on 5 January 2024. Moved.");
    EXPECT_EQ(refusedAddress, "Google Fi needs a number of 10 digits; this one has 9.");
    EXPECT_TRUE(addressWarns);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Google Fi needs a number of 10 digits; this one has 9.");
    EXPECT_EQ(boxes[0].caption, "Add Recipient");
    EXPECT_EQ(boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(address, "5551234567@fi.example");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_line, "Jo Smith <5551234567@fi.example>");
    std::ifstream in(folder / "recipients.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before + "Jo Smith <5551234567@fi.example>\n");
}

// The Settings dialog's account on a real window: a preset fills server, port and security, the
// provider list follows the server typed, an unusual port pairing is warned about, a bad port is
// refused, and OK saves the account (the file's other lines kept) and makes it the one Send uses.
// No keyring can be reached here: the password is kept for the run.
TEST_F(WindowTest, SettingsDialogEditsTheAccount)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillo-bus", 1);
    std::ofstream(folder / "quillo.cfg", std::ios::trunc)
        << "me@example.org smtp.gmail.com\nport 587\ntls on\nauth on\nuser me@example.org\n# mine\n";
    // As the person picks an entry: the list shows it and tells the dialog.
    auto choose = [](wxWindow* control, int index) {
        dynamic_cast<wxItemContainer*>(control)->SetSelection(index);
        wxCommandEvent chosen(wxEVT_COMBOBOX, control->GetId());
        chosen.SetEventObject(control);
        chosen.SetInt(index);
        control->GetEventHandler()->ProcessEvent(chosen);
    };
    auto shown = [](wxWindow* control) {
        return FromToolkit(dynamic_cast<wxItemContainer*>(control)->GetStringSelection());
    };
    std::vector<std::string> seen;
    CSettingsDlg dialog;
    int result = RunWith(dialog, [&] {
        auto field = [&](int id) { return FromToolkit(Edit(dialog, id)->GetValue()); };
        auto warning = [&] { return FromToolkit(dialog.GetDlgItem(IDC_PORT_WARNING)->GetLabel()); };
        auto state = [&] {
            seen.push_back(shown(dialog.GetDlgItem(IDC_PROVIDER)) + " " + field(IDC_SMTP_SERVER) + ":" + field(IDC_PORT) + " "
                           + shown(dialog.GetDlgItem(IDC_SECURITY)) + " " + field(IDC_USER_NAME) + " [" + warning() + "]");
        };
        state();
        EXPECT_TRUE(Edit(dialog, IDC_PASSWORD)->HasFlag(wxTE_PASSWORD));
        EXPECT_EQ(dynamic_cast<wxItemContainer*>(dialog.GetDlgItem(IDC_PROVIDER))->GetCount(), 8u);
        choose(dialog.GetDlgItem(IDC_PROVIDER), 4);  // Fastmail
        state();
        choose(dialog.GetDlgItem(IDC_SECURITY), 1);  // STARTTLS on 465
        state();
        Edit(dialog, IDC_SMTP_SERVER)->SetValue("mail.gmx.net");
        state();
        Edit(dialog, IDC_SMTP_SERVER)->SetValue("mail.example.net");
        Edit(dialog, IDC_PORT)->SetValue("0");
        state();
        dialog.SendMessage(WM_COMMAND, IDOK);  // refused: no port
        seen.push_back(HasFocusWithinItsWindow(dialog.GetDlgItem(IDC_PORT)) ? "port focused" : "focus elsewhere");
        Edit(dialog, IDC_PORT)->SetValue("465");
        choose(dialog.GetDlgItem(IDC_SECURITY), 2);
        Edit(dialog, IDC_PASSWORD)->SetValue("typed secret");
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    const std::string starttls465 = "Port 465 usually expects TLS from the start:\nchoose TLS, or port 587 for STARTTLS.";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Gmail smtp.gmail.com:587 STARTTLS me@example.org []",
                        "Fastmail smtp.fastmail.com:465 TLS me@example.org []",
                        "Fastmail smtp.fastmail.com:465 STARTTLS me@example.org [" + starttls465 + "]",
                        "GMX mail.gmx.net:465 STARTTLS me@example.org [" + starttls465 + "]",
                        "Other mail.example.net:0 STARTTLS me@example.org []",
                        "port focused",
                    }));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(boxes[1].text, "No keyring could be reached to store the password: it is kept until Quillo closes.");
    std::ifstream saved(folder / "quillo.cfg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
              "me@example.org mail.example.net\nport 465\ntls on\ntls_starttls off\nauth on\nuser me@example.org\n# mine\n");
    EXPECT_EQ(g_smtpServer, "mail.example.net");
    EXPECT_EQ(g_accountOptions.Port(), 465);
    EXPECT_EQ(g_accountOptions.Security(), TransportSecurity::Tls);
    SecretText password;
    EXPECT_EQ(FindAccountPassword("mail.example.net", "me@example.org", password), SecretResult::Done);
    EXPECT_EQ(password, "typed secret");
    ForgetPasswordForRun("mail.example.net", "me@example.org");
}

// While the program holds a password (kept for the run, shown in the Settings dialog), no core
// image of it may be taken and the user's other processes may not read its memory; once the last
// copy has gone, it is as before.
TEST_F(WindowTest, TheProcessIsNotDumpableWhileItHoldsAPassword)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillo-bus", 1);
    std::ofstream(folder / "quillo.cfg", std::ios::trunc)
        << "me@example.org smtp.example.org\nport 587\ntls on\nauth on\nuser me@example.org\n";
    const auto dumpable = [] { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0); };
    ASSERT_EQ(dumpable(), 1);
    RememberPasswordForRun("smtp.example.org", "me@example.org", "kept for the run");
    EXPECT_EQ(dumpable(), 0);
    {
        CSettingsDlg dialog;
        RunWith(dialog, [&] {
            EXPECT_EQ(FromToolkit(Edit(dialog, IDC_PASSWORD)->GetValue()), "kept for the run");
            ForgetPasswordForRun("smtp.example.org", "me@example.org");
            EXPECT_EQ(dumpable(), 0);  // the dialog's copy
            dialog.SendMessage(WM_COMMAND, IDCANCEL);
        });
    }
    EXPECT_EQ(dumpable(), 1);
}

TEST_F(WindowTest, TypingJumpsToTheNextEntryStartingWithTheLetter)
{
    std::ofstream(folder / "recipients.txt", std::ios::trunc) << "b1@x\na1@x\nb2@x\nm\xfcller@x\nB3@x\n";
    CSenderDlg dialog;
    std::vector<int> jumps;
    std::string shownLatin1;
    RunWith(dialog, [&] {
        auto* list = dynamic_cast<DropDownList*>(dialog.GetDlgItem(IDC_RECIPIENTS));
        for (wxChar c : {'b', 'b', 'b', 'b', 'm', 'A', 'z'}) {
            int target = list->JumpTarget(c);
            jumps.push_back(target);
            if (target >= 0)
                list->SetSelection(target);
        }
        shownLatin1 = FromToolkit(list->GetString(4));
        dialog.EndDialog(IDCANCEL);
    });
    // Sorted: a1, b1, b2, B3, m?ller. Repeating b steps on and wraps; m and A start afresh.
    EXPECT_EQ(jumps, (std::vector<int>{1, 2, 3, 1, 4, 0, -1}));
    // A line in another encoding shows with a replacement mark; the list keeps the file's bytes.
    EXPECT_EQ(shownLatin1, "m\xef\xbf\xbdller@x");
    EXPECT_EQ(dialog.m_recipientBox.GetLBText(4), "m\xfcller@x");
}

TEST_F(WindowTest, TenThousandRecipientsFillTheListInOneStep)
{
    std::string content;
    for (int i = 9999; i >= 0; --i)
        content += "r" + std::to_string(i) + "@sms.example\n";
    std::ofstream(folder / "recipients.txt", std::ios::trunc) << content;
    CSenderDlg dialog;
    unsigned shown = 0;
    std::string first, last;
    RunWith(dialog, [&] {
        auto* list = dynamic_cast<DropDownList*>(dialog.GetDlgItem(IDC_RECIPIENTS));
        shown = list->GetCount();
        first = FromToolkit(list->GetString(0));
        last = FromToolkit(list->GetString(shown - 1));
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(shown, 10000u);
    EXPECT_EQ(first, "r0@sms.example");
    EXPECT_EQ(last, "r9@sms.example");  // byte order: "9" before "@"
}

}  // namespace
