/*
 * Edits the account the next Send uses: OnInitDialog reads the settings file and the keyring
 * password into the member fields, and DoDataExchange moves them between members and controls.
 * AccountFromFields checks the controls and builds an AccountSettings on top of the one read. OnOK
 * writes that back through UpdateSettingsFile, hands it to UseSettings and then saves or removes
 * the keyring password, while OnTest gives it to a worker run. The provider list, server field,
 * port and security feed each other: a chosen preset fills server, port and security, a typed
 * server reselects the preset, and a port or security change refreshes the warning line.
 */
#include "app/settings_dlg.h"

#include "app/account_session.h"
#include "app/core/account_password.h"
#include "app/core/from_field.h"
#include "app/resource_ids.h"
#include "app/settings_file.h"
#include "platform/text/ascii_text.h"
#include "platform/ui/choice_exchange.h"

namespace {
// Indexed by m_security, and m_security is cast to and from TransportSecurity, so this order must
// match that enum's.
const std::vector<std::string> kSecurityNames = {"None", "STARTTLS", "TLS"};

// What the dialog shows, taken from shown into settings; the rest of settings stays.
void TakeShownSettings(const AccountSettings& shown, AccountSettings& settings)
{
    // The fields are copied one by one rather than copying options whole, so any other option in
    // settings, as just read again from the file, keeps its value; a user unset in shown is stored
    // as an empty name.
    settings.from = shown.from;
    settings.server = shown.server;
    settings.options.fromFullName = shown.options.fromFullName;
    settings.options.SetPort(shown.options.Port());
    settings.options.SetSecurity(shown.options.Security());
    settings.options.SetUser(shown.options.user.value_or(""));
}

// A port typed in the field: digits only, 1 to 65535; 0 for anything else.
int ParsePort(const std::string& text)
{
    // A text ParseDecimal rejects leaves the result 0: "587" gives 587, while "0" and "70000" give
    // 0, which AccountFromFields rejects and PortSecurityWarning receives as no port.
    int port = 0;
    return ParseDecimal(text, 1, 65535, port) ? port : 0;
}
}  // namespace

// m_test gets the Test button, its caption to put back, the status line, the busy indicator and
// the controls to grey out while a Test runs; a new field added to the dialog belongs in that
// list.
CSettingsDlg::CSettingsDlg()
    : CDialog(IDD_SETTINGS),
      m_test(*this, {IDC_TEST, "Test", IDC_TEST_STATUS, IDC_TEST_BUSY,
                     {IDC_SMTP_SERVER, IDC_FROM_ADDRESS, IDC_PROVIDER, IDC_PORT, IDC_SECURITY, IDC_USER_NAME,
                      IDC_PASSWORD, IDOK, IDCANCEL}})
{
}

CSettingsDlg::~CSettingsDlg() = default;

const MessageMap* CSettingsDlg::ClassMessageMap()
{
    // Both the port's EN_CHANGE and the security's CBN_SELCHANGE go to one handler, so typing a
    // port and picking a security each refresh the warning.
    static const MessageMapEntry entries[] = {
        OnNotify<&CSettingsDlg::OnProviderChosen>(CBN_SELCHANGE, IDC_PROVIDER),
        OnNotify<&CSettingsDlg::OnServerChanged>(EN_CHANGE, IDC_SMTP_SERVER),
        OnNotify<&CSettingsDlg::OnPortOrSecurityChanged>(EN_CHANGE, IDC_PORT),
        OnNotify<&CSettingsDlg::OnPortOrSecurityChanged>(CBN_SELCHANGE, IDC_SECURITY),
        OnCommand<&CSettingsDlg::OnTest>(IDC_TEST),
        OnMessage<&CSettingsDlg::OnTestStage>(CConversationRun::kStageMessage),
        OnMessage<&CSettingsDlg::OnTestDone>(CConversationRun::kDoneMessage),
    };
    static const MessageMap map{&CDialog::ClassMessageMap, entries};
    return &map;
}

void CSettingsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FROM_ADDRESS, m_fromAddress);
    DDX_Text(pDX, IDC_SMTP_SERVER, m_smtpServer);
    DDX_CBIndex(pDX, IDC_PROVIDER, m_provider);
    DDX_Text(pDX, IDC_PORT, m_port);
    DDX_CBIndex(pDX, IDC_SECURITY, m_security);
    DDX_Text(pDX, IDC_USER_NAME, m_userName);
    DDX_Text(pDX, IDC_PASSWORD, m_password);
    DDX_Control(pDX, IDC_PORT_WARNING, m_portWarning);
}

bool CSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_presets = LoadProviderPresets();
    std::vector<std::string> providers;
    for (const ProviderPreset& preset : m_presets)
        providers.push_back(preset.name);
    // The presets fill the list in order and Other comes last, so index i below m_presets.size()
    // is preset i and index m_presets.size() is Other; OnProviderChosen and SelectProviderFor rely
    // on this.
    providers.push_back("Other");
    SetChoiceEntries(GetDlgItem(IDC_PROVIDER), providers);
    SetChoiceEntries(GetDlgItem(IDC_SECURITY), kSecurityNames);

    // A failed or faulty read has already shown its box; the dialog still opens with whatever was
    // filled, faulty settings unset.
    ReadSettingsFile(this, m_settings);
    const AccountOptions& o = m_settings.options;
    // Address and full name share one field, which AccountFromFields splits again with
    // ParseFromField.
    m_fromAddress = ShowFromField({m_settings.from, o.fromFullName.value_or("")});
    m_smtpServer = m_settings.server;
    int preset = FindPresetForServer(m_presets, m_smtpServer);
    // A server matching no preset selects Other; with three presets that is index 3.
    m_provider = preset >= 0 ? preset : static_cast<int>(m_presets.size());
    m_port = std::to_string(o.Port());
    m_security = static_cast<int>(o.Security());
    m_userName = o.user.value_or("");
    // The keyring is asked only when the account logs in and both server and user name are known;
    // otherwise no lookup is made.
    if (o.Login() != NoLogin && !m_userName.empty() && !m_smtpServer.empty())
        FindAccountPassword(m_smtpServer, m_userName, m_loadedPassword);
    // The found password is kept apart from the field so that OnOK can tell an edited or emptied
    // password from an untouched one.
    m_password = m_loadedPassword;
    // UpdateData(false) comes first because ShowPortWarning reads port and security from the
    // controls, not from the members.
    UpdateData(false);
    ShowPortWarning();
    return true;  // the focus goes to the first tab stop, the SMTP server field
}

bool CSettingsDlg::AccountFromFields(AccountSettings& settings)
{
    // The checks run in this order, so the user hears of blank fields before a bad From address,
    // and of that before a bad port.
    UpdateData(true);
    if (m_fromAddress.empty() || m_smtpServer.empty()) {
        MessageBox("Settings cannot be blank!", "Error", MB_ICONEXCLAMATION);
        return false;
    }
    FromField from;
    std::string problem;
    if (!ParseFromField(m_fromAddress, from, problem)) {
        MessageBox(("The From address cannot be used:\n" + problem).c_str(), "Error", MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_FROM_ADDRESS));
        return false;
    }
    int port = ParsePort(m_port);
    if (port == 0) {
        MessageBox("Please enter an integer between 1 and 65535.", "", MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_PORT));
        return false;
    }
    // Starting from m_settings keeps every option the dialog does not show; only the shown ones
    // are overwritten below.
    settings = m_settings;
    settings.from = from.address;
    if (from.name.empty())
        settings.options.fromFullName.reset();
    else
        settings.options.fromFullName = from.name;
    settings.server = m_smtpServer;
    settings.options.SetPort(port);
    // A combo with no selection gives -1, which is taken as index 0, None.
    settings.options.SetSecurity(static_cast<TransportSecurity>(m_security < 0 ? 0 : m_security));
    settings.options.SetUser(m_userName);
    return true;
}

void CSettingsDlg::OnOK()
{
    AccountSettings settings;
    if (!AccountFromFields(settings))
        return;
    // What the dialog shows goes onto the file as it is now: lines another program changed since
    // the dialog opened are kept.
    const AccountSettings shown = settings;
    // UpdateSettingsFile rereads the file, applies TakeShownSettings to it and puts the stored
    // result back in settings, so the copy in shown is needed because settings is overwritten
    // during the call.
    if (!UpdateSettingsFile(this, [&shown](AccountSettings& current) { TakeShownSettings(shown, current); }, settings))
        return;
    // The globals change only after a successful save; a failed save keeps the dialog open and
    // leaves the next Send as it was.
    UseSettings(settings);

    // The password goes to the keyring, never to the file.
    const bool sameAccount = settings.server == m_settings.server && settings.options.user == m_settings.options.user;
    // Stored when there is a user and a password and either the password differs from the one
    // found at open or the server or user changed, since the found password belonged to the old
    // account; with the same account and an untouched field nothing is written.
    if (!m_userName.empty() && !m_password.empty() && (m_password != m_loadedPassword || !sameAccount)) {
        const SecretResult saved = SaveAccountPassword(m_smtpServer, m_userName, m_password);
        if (saved == SecretResult::Locked)
            MessageBox("The keyring is locked, so the password was not stored in it: it is kept until Quillo closes.",
                       "Password", MB_ICONINFORMATION);
        else if (saved != SecretResult::Done)
            MessageBox("No keyring could be reached to store the password: it is kept until Quillo closes.",
                       "Password", MB_ICONINFORMATION);
    } else if (m_password.empty() && !m_loadedPassword.empty() && sameAccount) {
        // The person emptied the field.
        if (RemoveAccountPassword(m_smtpServer, m_userName) == SecretResult::Locked)
            MessageBox("The keyring is locked, so the password stays in it.", "Password", MB_ICONINFORMATION);
    }
    m_settings = settings;
    CDialog::OnOK();
}

void CSettingsDlg::OnProviderChosen()
{
    UpdateData(true);
    // The range test covers both Other, at index m_presets.size(), and -1 for no selection; both
    // leave the fields as typed.
    if (m_provider < 0 || m_provider >= static_cast<int>(m_presets.size()))
        return;  // "Other" keeps what is there
    const ProviderPreset& preset = m_presets[static_cast<std::size_t>(m_provider)];
    m_smtpServer = preset.server;
    m_port = std::to_string(preset.port);
    m_security = static_cast<int>(preset.security);
    FromField from;
    std::string problem;
    // The user name is filled only when empty and only from a From field that parses, so a typed
    // name is never replaced.
    if (m_userName.empty() && ParseFromField(m_fromAddress, from, problem))
        m_userName = from.address;  // providers take the mail address as the user name
    UpdateData(false);
    ShowPortWarning();
}

void CSettingsDlg::OnServerChanged()
{
    // Only the provider list follows the server being typed; the field itself is left alone.
    SelectProviderFor(GetDlgItemText(IDC_SMTP_SERVER));
}

void CSettingsDlg::SelectProviderFor(const std::string& server)
{
    // A negative result means no preset matches and selects Other; only the provider combo is
    // written, through a one-off exchange, so the members and the field being typed stay
    // untouched.
    int preset = FindPresetForServer(m_presets, server);
    int index = preset >= 0 ? preset : static_cast<int>(m_presets.size());
    CDataExchange write(this, false);
    DDX_CBIndex(&write, IDC_PROVIDER, index);
}

void CSettingsDlg::OnPortOrSecurityChanged()
{
    ShowPortWarning();
}

void CSettingsDlg::ShowPortWarning()
{
    std::string port;
    int security = 0;
    // Reads the controls through a local exchange rather than UpdateData, so the members stay as
    // they were while the user types; a port that does not parse reaches the warning as 0.
    CDataExchange read(this, true);
    DDX_Text(&read, IDC_PORT, port);
    DDX_CBIndex(&read, IDC_SECURITY, security);
    std::string warning = PortSecurityWarning(ParsePort(port), static_cast<TransportSecurity>(security < 0 ? 0 : security));
    m_portWarning.SetWindowText(warning.c_str());
}

void CSettingsDlg::OnCancel()
{
    // The Test is stopped before the base closes the dialog, so a worker still running does not
    // report to a closed dialog.
    m_test.Stop();  // closing the dialog cancels the Test first
    CDialog::OnCancel();
}

bool CSettingsDlg::PreTranslateKey(WPARAM virtualKey)
{
    // A key counts as handled here only when m_test takes it; every other key goes on as usual.
    return m_test.TakeKey(virtualKey);
}

void CSettingsDlg::OnTest()
{
    if (m_test.Running()) {  // the button is Cancel now
        m_test.Cancel();
        return;
    }
    AccountSettings settings;
    SecretText password;
    // When either step fails no Test starts; AccountFromFields has already shown why.
    if (!AccountFromFields(settings) || !ObtainPassword(this, settings, m_password, password))
        return;
    // settings and password are captured by value, so the worker holds its own copies and never
    // reads the dialog's members while they are edited.
    m_test.Start(settings.server, [settings, password](CSMTPConnection& connection) {
        return PerformTest(connection, settings, password);
    });
}

void CSettingsDlg::OnTestStage(WPARAM stage, LPARAM test)
{
    m_test.OnStage(stage, test);
}

void CSettingsDlg::OnTestDone(WPARAM, LPARAM test)
{
    // A null report means there is nothing to show, and then ReportShown is not called either.
    const SendReport* report = m_test.OnDone(test);
    if (report == nullptr)
        return;
    if (!report->text.empty())  // a cancelled Test needs no box
        MessageBox(report->text.c_str(), report->caption.c_str(), report->type);
    // The message box returns only once it is closed, so m_test hears that the report was shown
    // only after the user has read it.
    m_test.ReportShown();
}
