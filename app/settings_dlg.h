#pragma once
// The Settings dialog: the From address and the SMTP server, and the account they are sent through:
// a provider preset, port, security, user name and password (kept in the desktop's keyring), with
// a Test of the login. Saving makes the settings the ones the next Send uses.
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

    void OnProviderChosen();
    void OnServerChanged();
    void OnPortOrSecurityChanged();
    void OnTest();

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
};
