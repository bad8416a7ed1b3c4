#include "app/password_dlg.h"

#include "app/resource_ids.h"

#include <utility>

namespace {
PasswordPromptHook& Hook()
{
    static PasswordPromptHook hook;
    return hook;
}
}  // namespace

CPasswordDlg::CPasswordDlg(const std::string& host, const std::string& user, CWnd* parent)
    : CDialog(IDD_PASSWORD, parent), m_account("Password for " + user + " at " + host + ":")
{
}

void CPasswordDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PASSWORD_ASKED, m_password);
}

bool CPasswordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Set as the dialog sets a text, so an "&" in the user name shows as it is.
    SetDlgItemText(IDC_PASSWORD_ACCOUNT, m_account.c_str());
    return true;  // the focus goes to the password field
}

void SetPasswordPromptHook(PasswordPromptHook hook)
{
    Hook() = std::move(hook);
}

bool AskForPassword(CWnd* owner, const std::string& host, const std::string& user, SecretText& password)
{
    if (Hook())
        return Hook()(host, user, password);
    CPasswordDlg dialog(host, user, owner);
    if (dialog.DoModal() != IDOK)
        return false;
    password = std::move(dialog.m_password);
    return true;
}
