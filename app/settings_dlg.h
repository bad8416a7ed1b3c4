#pragma once
// The Settings dialog: the From address and the SMTP server, and the account they are sent through:
// a provider preset, port, security, user name and password (kept in the desktop's keyring), with
// a Test of the login. Saving makes the settings the ones the next Send uses.
//
// The Test runs on a worker thread (CConversationRun), as a Send does. Meanwhile the dialog
// answers: its fields and buttons are greyed, a status line under the account tells the stage
// beside a busy indicator, Test becomes Cancel, and Esc cancels too; Enter does nothing. Closing
// the dialog cancels the Test first.
#include "app/conversation_run.h"
#include "app/core/account_settings.h"
#include "app/provider_presets.h"
#include "platform/ui/dialog.h"

#include <string>
#include <vector>

class CSettingsDlg : public CDialog {
public:
    CSettingsDlg();
    ~CSettingsDlg() override;

    static const MessageMap* ClassMessageMap();
    const MessageMap* GetMessageMap() const override { return ClassMessageMap(); }

    std::string m_fromAddress;
    std::string m_smtpServer;
    int m_provider = -1;  // a preset, or the last entry, "Other"
    std::string m_port;
    int m_security = 0;   // None, STARTTLS, TLS: in the order of TransportSecurity
    std::string m_userName;
    SecretText m_password;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool PreTranslateKey(WPARAM virtualKey) override;

    void OnProviderChosen();
    void OnServerChanged();
    void OnPortOrSecurityChanged();
    void OnTest();
    // From the worker, through the dialog's message queue: a stage began (wParam), the report is
    // ready. lParam numbers the Test, so that one that was stopped is no longer heard.
    void OnTestStage(WPARAM stage, LPARAM test);
    void OnTestDone(WPARAM, LPARAM test);

private:
    // The fields as settings (the file's other lines kept); false, with the reason shown and the
    // focus on the field at fault, when a field is blank or the port is no port.
    bool AccountFromFields(AccountSettings& settings);
    void ShowPortWarning();
    void SelectProviderFor(const std::string& server);

    AccountSettings m_settings;  // as read, with what the dialog does not show
    std::vector<ProviderPreset> m_presets;
    SecretText m_loadedPassword;  // the password found for the account read
    CWnd m_portWarning;
    CConversationRun m_test;  // last: a Test still running is cancelled before the dialog's parts go
};
