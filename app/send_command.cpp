#include "app/send_command.h"

#include "app/account_session.h"
#include "app/core/recipient_line.h"
#include "app/settings_file.h"
#include "mime/mail_message.h"
#include "platform/text/utf8_text.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/wnd.h"
#include "smtp/smtp_connection.h"

namespace {

std::string SelectedRecipient(const CComboBox& recipients)
{
    int index = recipients.GetCurSel();
    return index == CB_ERR ? std::string() : recipients.GetLBText(index);
}

SendReport FailureReport(const CSMTPConnection& connection)
{
    return {"Could not send SMS" + FailureLines(connection), "SMS Sending Error", MB_ICONEXCLAMATION, false};
}

// A step that failed because the send was cancelled is told as the cancel.
SendReport CancelReport(const CSMTPConnection& connection)
{
    if (connection.EndOfDataSent())
        return {kCancelledAfterData, "SMS Sending Status Report", MB_ICONEXCLAMATION, false};
    return {kSendCancelled, "SMS Sending Status Report", MB_ICONINFORMATION, false};
}

}  // namespace

bool PrepareSend(CWnd& owner, const CComboBox& recipients, const std::string& subject, const std::string& message,
                 const SendTransport& transport, SendJob& job)
{
    job.recipient = SelectedRecipient(recipients);
    if (job.recipient.empty()) {
        owner.MessageBox("No Recipient Selected!", "Recipient Selection Error", MB_ICONEXCLAMATION);
        return false;
    }
    // The list shows such a line with replacement marks; sending it would need other bytes than
    // the file's, so it is not sent at all.
    if (!IsUtf8(job.recipient)) {
        owner.MessageBox(kRecipientNotUtf8, "Recipient Selection Error", MB_ICONEXCLAMATION);
        return false;
    }
    job.account.from = g_fromAddress;
    job.account.server = g_smtpServer;
    job.account.options = g_accountOptions;
    job.subject = subject;
    job.message = message;
    job.replyTimeout = transport.replyTimeout;
    return ObtainPassword(&owner, job.account, "", job.password);
}

SendReport PerformSend(CSMTPConnection& connection, const SendJob& job)
{
    if (job.replyTimeout != 0)
        connection.SetReplyTimeout(job.replyTimeout);

    // The outcome is judged by the results, not by whether a reply text came: a refused greeting,
    // HELO or recipient leaves reply text behind but is no success.
    if (!OpenAccountSession(connection, job.account, job.password)) {
        if (connection.IsCancelled())
            return CancelReport(connection);
        if (NoServerAnswered(connection))
            return {"Please check your Internet connection." + FailureLines(connection), "Internet Connection Status",
                    MB_ICONEXCLAMATION, false};
        return FailureReport(connection);
    }

    CMailMessage mail;
    // A named entry goes to its address, with the name in the To header.
    ComposeSmsMail({job.account.from, {ParseRecipientLine(job.recipient)}, {}, {}, job.subject, job.message,
                    job.account.options.fromFullName.value_or(""), {}},
                   mail);

    if (connection.SendMail(mail))
        return {"SMS Sent!", "SMS Sending Status Report", MB_ICONINFORMATION, true};
    return connection.IsCancelled() ? CancelReport(connection) : FailureReport(connection);
}

void ShowSendReport(const CWnd& owner, const SendReport& report)
{
    owner.MessageBox(report.text.c_str(), report.caption.c_str(), report.type);
}

bool RunSendCommand(CWnd& owner, const CComboBox& recipients, const std::string& subject,
                    const std::string& message, const SendTransport& transport)
{
    SendJob job;
    if (!PrepareSend(owner, recipients, subject, message, transport, job))
        return false;
    // Destroyed after the report: its QUIT follows the box.
    CSMTPConnection connection;
    const SendReport report = PerformSend(connection, job);
    ShowSendReport(owner, report);
    return report.sent;
}
