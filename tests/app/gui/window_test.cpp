// The layer's windows on a real display (run under Xvfb): the main dialog built from its template,
// the data exchange and its 80-character rule, the combo box mirrored into its control, the system
// menu. Boxes go to the test seam; each test drives the modal dialog from inside its loop.
#include "app/resource_ids.h"
#include "app/sender_app.h"
#include "app/core/account_password.h"
#include "app/sender_dlg.h"
#include "app/settings_dlg.h"
#include "app/settings_file.h"
#include "platform/ui/menu.h"
#include "platform/ui/win_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The main dialog reads and creates its files in the current folder.
        folder = std::filesystem::temp_directory_path() / ("quillo-window-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::ofstream(folder / "recipients.txt") << "b@sms.example\nA@sms.example\n";
        std::ofstream(folder / "quillo.cfg") << "me@example.org 127.0.0.1";
        SetMessageBoxHook([this](const MessageBoxRecord& r) {
            boxes.push_back(r);
            return IDOK;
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

    std::filesystem::path folder;
    std::vector<MessageBoxRecord> boxes;
};

TEST_F(WindowTest, MainDialogHasTheTemplatesSizeInDialogUnits)
{
    CSenderDlg dialog;
    wxSize client;
    bool subjectFocused = false;
    RunWith(dialog, [&] {
        client = dialog.GetSafeHwnd()->GetClientSize();
        subjectFocused = HasFocusWithinItsWindow(dialog.GetDlgItem(IDC_SUBJECT));
        dialog.EndDialog(IDCANCEL);
    });
    // DejaVu Sans Condensed at 8 points has base units of 6 x 13 pixels.
    EXPECT_EQ(client, wxSize(390, 284));
    EXPECT_TRUE(subjectFocused);
    EXPECT_TRUE(boxes.empty());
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
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter no more than 80 characters.");
    EXPECT_EQ(boxes[0].caption, "Quillo");
    EXPECT_EQ(boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Utf8Length(dialog.m_message), 80u);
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
        auto* combo = dynamic_cast<wxComboBox*>(dialog.GetDlgItem(IDC_RECIPIENTS));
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
    std::string password;
    EXPECT_TRUE(FindAccountPassword("mail.example.net", "me@example.org", password));
    EXPECT_EQ(password, "typed secret");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (AfxGetApp() != &g_senderApp)  // the program's application object gives the title
        return 1;
    if (!AfxStartToolkit(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    AfxEndToolkit();
    return result;
}
