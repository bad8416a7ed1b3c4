#pragma once
// The password asked for when a login needs one and no keyring holds it: a masked field for the
// account "user at server".
#include "platform/ui/dialog.h"

#include <functional>
#include <string>

class CPasswordDlg : public CDialog {
public:
    CPasswordDlg(const std::string& host, const std::string& user, CWnd* parent = nullptr);

    SecretText m_password;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    std::string m_account;
};

// Asks for the password of user at host, owned by owner; false when the person cancelled.
bool AskForPassword(CWnd* owner, const std::string& host, const std::string& user, SecretText& password);

// Tests answer the question without a window; an empty hook restores the dialog.
using PasswordPromptHook = std::function<bool(const std::string& host, const std::string& user, SecretText& password)>;
void SetPasswordPromptHook(PasswordPromptHook hook);
