#include "app/send_command.h"

#include "app/account_session.h"
#include "app/core/recipient_line.h"
#include "app/settings_file.h"
#include "mime/mail_message.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/wnd.h"
#include "platform/utf8_text.h"
#include "smtp/smtp_connection.h"

namespace {

std::string SelectedRecipient(const CComboBox& recipients)
{
    int index = recipients.GetCurSel();
    return index == CB_ERR ? std::string() : recipients.GetLBText(index);
}

void ReportSendFailure(const CWnd& owner, const CSMTPConnection& connection)
{
    std::string text = "Could not send SMS" + FailureLines(connection);
    owner.MessageBox(text.c_str(), "SMS Sending Error", MB_ICONEXCLAMATION);
}

}  // namespace

bool RunSendCommand(CWnd& owner, const CComboBox& recipients, const std::string& subject,
                    const std::string& message, const SendTransport& transport)
{
    std::string recipient = SelectedRecipient(recipients);
    if (recipient.empty()) {
        owner.MessageBox("No Recipient Selected!", "Recipient Selection Error", MB_ICONEXCLAMATION);
        return false;
    }
    // The list shows such a line with replacement marks; sending it would need other bytes than
    // the file's, so it is not sent at all.
    if (!IsValidUtf8(recipient)) {
        owner.MessageBox(kRecipientNotUtf8, "Recipient Selection Error", MB_ICONEXCLAMATION);
        return false;
    }

    AccountSettings account;
    account.from = g_fromAddress;
    account.server = g_smtpServer;
    account.options = g_accountOptions;
    std::string password;
    if (!ObtainPassword(&owner, account, "", password))
        return false;

    // Declared first so that it is destroyed last: its QUIT follows the report.
    CSMTPConnection connection;
    if (transport.replyTimeout != 0)
        connection.SetReplyTimeout(transport.replyTimeout);

    // The outcome is judged by the results, not by whether a reply text came: a refused greeting,
    // HELO or recipient leaves reply text behind but is no success.
    if (!OpenAccountSession(connection, account, password)) {
        if (NoServerAnswered(connection)) {
            std::string text = "Please check your Internet connection." + FailureLines(connection);
            owner.MessageBox(text.c_str(), "Internet Connection Status", MB_ICONEXCLAMATION);
        } else {
            ReportSendFailure(owner, connection);
        }
        return false;
    }

    CMailMessage mail;
    // A named entry goes to its address, with the name in the To header.
    ComposeSmsMail({g_fromAddress, {ParseRecipientLine(recipient)}, {}, {}, subject, message}, mail);

    if (!connection.SendMail(mail)) {
        ReportSendFailure(owner, connection);
        return false;
    }
    owner.MessageBox("SMS Sent!", "SMS Sending Status Report", MB_ICONINFORMATION);
    return true;
}
