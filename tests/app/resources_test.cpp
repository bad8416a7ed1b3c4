// The program's resources and message maps without a display: its dialog templates, menu, strings
// and provider presets, the tables of its dialogs and application, start-up failure.
#include "app/provider_presets.h"
#include "app/resource_ids.h"
#include "app/sender_app.h"
#include "app/sender_dlg.h"
#include "app/settings_dlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One expected control of a dialog template: its kind, its id (-1 for unnamed labels and group
// boxes), its text, and whether it takes a tab stop.
struct Row {
    const char* kind;
    int id;
    const char* text;
    bool tabStop;
};

// Compares a template's controls with rows position by position, so the order of the rows is the
// template's order.
void ExpectControls(int templateId, const std::vector<Row>& rows)
{
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(templateId, t));
    // Stops on a count mismatch before the loop, which indexes t.controls by the rows' indices.
    ASSERT_EQ(t.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Labels each failure with the index of the row that failed.
        SCOPED_TRACE(i);
        EXPECT_EQ(t.controls[i].kind, rows[i].kind);
        EXPECT_EQ(t.controls[i].id, rows[i].id);
        EXPECT_EQ(t.controls[i].text, rows[i].text);
        EXPECT_EQ(t.controls[i].Has("tabstop"), rows[i].tabStop);
    }
}

TEST(Resources, MainDialogTemplateKeepsTheTabOrder)
{
    // Template order is the tab order: Subject, Message, Send, Close, recipient list, Reload, then
    // Add recipient after the original stops; the send's busy indicator and status line and the
    // line counting the message take no stop.
    ExpectControls(IDD_SENDER_DIALOG, {{"static", -1, "To:", false},
                                       {"static", -1, "Subject:", false},
                                       {"edit", 1001, "", true},
                                       {"static", -1, "Message:", false},
                                       {"edit", 1002, "", true},
                                       {"busy", IDC_SEND_BUSY, "", false},
                                       {"static", IDC_SEND_STATUS, "", false},
                                       {"button", 1003, "Send", true},
                                       {"defbutton", 1, "Close", true},
                                       {"groupbox", -1, "", false},
                                       {"combobox", 1006, "", true},
                                       {"button", 1010, "Reload", true},
                                       {"button", IDC_ADD_RECIPIENT, "Add recipient\u2026", true},
                                       {"static", IDC_MESSAGE_COUNT, "", false},
                                       {"static", IDC_SMS_COUNT, "", false}});
    // The template is loaded again for the dialog-wide properties that the rows do not cover.
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(IDD_SENDER_DIALOG, t));
    EXPECT_EQ(t.caption, "Quillo");
    EXPECT_EQ(t.menu, IDR_MAINMENU);
    EXPECT_EQ(t.cx, 330);
    EXPECT_EQ(t.cy, 199);
    EXPECT_TRUE(t.Has("minimizebox"));
    EXPECT_TRUE(t.FindControl(IDC_MESSAGE)->Has("multiline"));
    EXPECT_FALSE(t.FindControl(IDC_MESSAGE)->Has("wantreturn"));  // Enter goes to the default button
}

TEST(Resources, SettingsDialogTemplate)
{
    // The server and From fields first, as ever, then the account, then OK and Cancel; the Test's
    // busy indicator and status line take no stop.
    ExpectControls(IDD_SETTINGS, {{"static", -1, "SMTP Server", false},
                                  {"edit", 1004, "", true},
                                  {"static", -1, "From:", false},
                                  {"edit", 1005, "", true},
                                  {"static", -1, "Provider:", false},
                                  {"combobox", IDC_PROVIDER, "", true},
                                  {"static", -1, "Port:", false},
                                  {"edit", IDC_PORT, "", true},
                                  {"static", -1, "Security:", false},
                                  {"combobox", IDC_SECURITY, "", true},
                                  {"static", -1, "User name:", false},
                                  {"edit", IDC_USER_NAME, "", true},
                                  {"static", -1, "Password:", false},
                                  {"edit", IDC_PASSWORD, "", true},
                                  {"button", IDC_TEST, "Test", true},
                                  {"static", IDC_PORT_WARNING, "", false},
                                  {"defbutton", 1, "OK", true},
                                  {"button", 2, "Cancel", true},
                                  {"groupbox", -1, "", false},
                                  {"groupbox", -1, "Account", false},
                                  {"busy", IDC_TEST_BUSY, "", false},
                                  {"static", IDC_TEST_STATUS, "", false}});
    // Checks the caption, the absence of a menu (0), and that the password field is masked while
    // the user-name field is not.
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(IDD_SETTINGS, t));
    EXPECT_EQ(t.caption, "E-mail to SMS Settings");
    EXPECT_EQ(t.menu, 0);
    EXPECT_TRUE(t.FindControl(IDC_PASSWORD)->Has("password"));
    EXPECT_FALSE(t.FindControl(IDC_USER_NAME)->Has("password"));

    // The password question dialog: a static for the account, one masked field, then OK and
    // Cancel.
    ExpectControls(IDD_PASSWORD, {{"static", IDC_PASSWORD_ACCOUNT, "", false},
                                  {"static", -1, "Password:", false},
                                  {"edit", IDC_PASSWORD_ASKED, "", true},
                                  {"defbutton", 1, "OK", true},
                                  {"button", 2, "Cancel", true}});
    // The same DialogTemplate t is reused for the second template.
    ASSERT_TRUE(LoadDialogTemplate(IDD_PASSWORD, t));
    EXPECT_TRUE(t.FindControl(IDC_PASSWORD_ASKED)->Has("password"));
}

TEST(Resources, AddRecipientDialogTemplate)
{
    // The Add recipient dialog: name, number and gateway, then two statics without a tab stop, the
    // gateway status and the composed address.
    ExpectControls(IDD_ADD_RECIPIENT, {{"static", -1, "Name:", false},
                                       {"edit", IDC_RECIPIENT_NAME, "", true},
                                       {"static", -1, "Phone number:", false},
                                       {"edit", IDC_PHONE_NUMBER, "", true},
                                       {"static", -1, "Gateway:", false},
                                       {"combobox", IDC_GATEWAY, "", true},
                                       {"static", IDC_GATEWAY_STATUS, "", false},
                                       {"static", -1, "Address:", false},
                                       {"static", IDC_NEW_ADDRESS, "", false},
                                       {"defbutton", 1, "OK", true},
                                       {"button", 2, "Cancel", true}});
}

TEST(Resources, ProviderPresets)
{
    // The test pins the names of the loaded presets and their order.
    std::vector<ProviderPreset> presets = LoadProviderPresets();
    std::vector<std::string> names;
    for (const ProviderPreset& p : presets)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Gmail", "Outlook.com / Microsoft 365", "Yahoo", "iCloud", "Fastmail",
                                               "GMX", "Web.de"}));
    // The server is matched regardless of case: the mixed-case name finds index 0, and an unknown
    // server gives -1 below.
    ASSERT_EQ(FindPresetForServer(presets, "SMTP.Gmail.com"), 0);
    EXPECT_EQ(presets[0].server, "smtp.gmail.com");
    EXPECT_EQ(presets[0].port, 587);
    EXPECT_EQ(presets[0].security, TransportSecurity::StartTls);
    const ProviderPreset& fastmail = presets[static_cast<std::size_t>(FindPresetForServer(presets, "smtp.fastmail.com"))];
    // This preset's 465 with Tls contrasts with the first preset's 587 with StartTls.
    EXPECT_EQ(fastmail.port, 465);
    EXPECT_EQ(fastmail.security, TransportSecurity::Tls);
    EXPECT_EQ(FindPresetForServer(presets, "mail.example.org"), -1);

    // Lines that are no well-formed preset are passed over.
    presets = ParseProviderPresets("provider \"A\" a.example 587 starttls\n"
                                   "provider \"B\" b.example 465 ssl\n"
                                   "provider \"C\" c.example 0 tls\n"
                                   "provider \"D\" d.example 465\n"
                                   "server \"E\" e.example 25 tls\n"
                                   "provider \"F\" f.example 465 tls # implicit\n");
    // Of the six lines only A and F are kept. B's security word is "ssl", C's port is 0, D has no
    // security, and E starts with "server". F shows that a trailing # comment is allowed.
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "A");
    EXPECT_EQ(presets[1].server, "f.example");
}

TEST(Resources, MainMenu)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MAINMENU));
    // There are four top-level popups in this order, and the last one, Help, is right-aligned.
    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    const char* titles[] = {"&Program", "&Configure", "&Edit", "&Help"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menu.GetItem(i).text, titles[i]);
    EXPECT_TRUE(menu.GetItem(3).rightAligned);
    CMenu* help = menu.GetSubMenu(3);
    ASSERT_NE(help, nullptr);
    // Help holds contents, a separator and About, in that order.
    ASSERT_EQ(help->GetMenuItemCount(), 3);
    EXPECT_EQ(help->GetItem(0).id, ID_HELP_CONTENTS);
    EXPECT_TRUE(help->GetItem(1).separator);
    EXPECT_EQ(help->GetItem(2).id, ID_HELP_ABOUT);
    EXPECT_EQ(help->GetItem(2).text, "&About...");
    EXPECT_EQ(menu.GetSubMenu(0)->GetItem(0).id, ID_PROGRAM_EXIT);
    EXPECT_EQ(menu.GetSubMenu(1)->GetItem(0).id, ID_CONFIGURE_SETTINGS);
    EXPECT_EQ(menu.GetSubMenu(2)->GetItem(0).id, ID_EDIT_RECIPIENTS);

    CMenu broken;
    // Parse returns false for a popup with no end, and for an item with id 0 directly under the
    // menu.
    EXPECT_FALSE(broken.Parse("menu 1\npopup \"x\"\nitem 5 \"y\"\n"));  // no end
    EXPECT_FALSE(broken.Parse("menu 1\nitem 0 \"y\"\n"));
}

TEST(Resources, StringTable)
{
    // String ids resolve to their texts. An id with no string, 4 here, gives an empty text rather
    // than a failure.
    EXPECT_EQ(LoadStringResource(57344), "Quillo");
    EXPECT_EQ(LoadStringResource(IDS_ABOUTBOX), "&About Quillo...");
    EXPECT_EQ(LoadStringResource(IDP_SOCKETS_INIT_FAILED), "Windows sockets initialization failed.");
    EXPECT_EQ(LoadStringResource(105), "Properties");
    EXPECT_EQ(LoadStringResource(4), "");
    // The application title is the same text as the first string above.
    EXPECT_EQ(AfxGetAppTitle(), "Quillo");
    // Both icon files must be found among the resources.
    EXPECT_FALSE(FindResourceFile("icon-128-32.png").empty());
    EXPECT_FALSE(FindResourceFile("icon-128-16.png").empty());
}

TEST(MessageMaps, EveryTableHasOneHandlerPerNumber)
{
    // The base dialog's table is checked along with the three tables of the program's own classes.
    for (const MessageMap* map : {CDialog::ClassMessageMap(), CSenderDlg::ClassMessageMap(), CSenderApp::ClassMessageMap(),
                                  CSettingsDlg::ClassMessageMap()})
        EXPECT_FALSE(HasDuplicateEntries(*map));
}

TEST(MessageMaps, TheMainDialogRoutesEveryCommandOfItsTable)
{
    const MessageMap* map = CSenderDlg::ClassMessageMap();
    // Every command the main dialog handles must be found in its own table under WM_COMMAND. The
    // casts give the mixed int and UINT ids one type for the list.
    for (UINT id : {ID_CONFIGURE_SETTINGS, ID_PROGRAM_EXIT, ID_EDIT_RECIPIENTS, UINT(IDC_SEND), ID_HELP_ABOUT,
                    UINT(IDC_RELOAD), UINT(IDOK), UINT(IDCANCEL)})
        EXPECT_NE(FindMessageEntry(map, WM_COMMAND, id), nullptr) << id;
    // Window messages are looked up with id 0.
    for (UINT message : {WM_SYSCOMMAND, WM_PAINT, WM_QUERYDRAGICON})
        EXPECT_NE(FindMessageEntry(map, message, 0), nullptr) << message;
    // Help is the application's.
    EXPECT_EQ(FindMessageEntry(map, WM_COMMAND, ID_HELP_CONTENTS), nullptr);
    // Both help commands are found in the application's table, while the dialog's table has no
    // entry for contents.
    for (UINT id : {ID_HELP_CONTENTS, ID_HELP})
        EXPECT_NE(FindMessageEntry(CSenderApp::ClassMessageMap(), WM_COMMAND, id), nullptr) << id;
}

TEST(StartUp, SocketsFailureShowsString103AndEndsWithoutAWindow)
{
    std::vector<MessageBoxRecord> boxes;
    // Records each box and answers IDOK, so no box waits for a user.
    SetMessageBoxHook([&](const MessageBoxRecord& r) {
        boxes.push_back(r);
        return IDOK;
    });
    SetWSAStartupFailureForTest(10091);  // WSASYSNOTREADY
    CSenderApp app;
    EXPECT_FALSE(app.InitInstance());
    // The failure code and the hook are both reset before any assertion, so an ASSERT that ends
    // the test early leaves neither one set.
    SetWSAStartupFailureForTest(0);
    SetMessageBoxHook({});
    // InitInstance returned before creating a main window.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Windows sockets initialization failed.");
    EXPECT_EQ(boxes[0].caption, "Quillo");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace
