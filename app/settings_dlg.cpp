#include "app/settings_dlg.h"

#include "app/resource_ids.h"
#include "app/settings_file.h"

CSettingsDlg::CSettingsDlg() : CDialog(IDD_SETTINGS) {}

CSettingsDlg::~CSettingsDlg() = default;

void CSettingsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FROM_ADDRESS, m_fromAddress);
    DDX_Text(pDX, IDC_SMTP_SERVER, m_smtpServer);
}

bool CSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ReadSettingsFile(this, m_settings);
    m_fromAddress = m_settings.from;
    m_smtpServer = m_settings.server;
    UpdateData(false);
    return true;  // the focus goes to the first tab stop, the SMTP server field
}

void CSettingsDlg::OnOK()
{
    UpdateData(true);
    if (m_fromAddress.empty() || m_smtpServer.empty()) {
        MessageBox("Settings cannot be blank!", "Error", MB_ICONEXCLAMATION);
        return;
    }
    m_settings.from = m_fromAddress;
    m_settings.server = m_smtpServer;
    if (!WriteSettingsFile(this, m_settings))
        return;
    UseSettings(m_settings);
    CDialog::OnOK();
}
