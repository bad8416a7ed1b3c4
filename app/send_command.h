#pragma once
// The Send command: one plain-text mail from the configured From address to the selected
// recipient, through the configured account, with the outcome told in a message box.
//
// It comes in three parts, so that the conversation can run off the window's thread: what is
// asked on the window's thread before (PrepareSend), the conversation (PerformSend, on any
// thread, cancellable through the connection), and the report (ShowSendReport). RunSendCommand
// runs all three on the calling thread.
#include "app/core/account_settings.h"
#include "app/core/sms_mail.h"
#include "platform/last_error.h"

#include <string>

class CComboBox;
class CSMTPConnection;
class CWnd;

// The connection's reply time-out for the Send command; tests shorten it.
struct SendTransport {
    DWORD replyTimeout = 0;  // milliseconds; 0 keeps the connection's default
};

inline constexpr const char* kRecipientNotUtf8 =
    "The selected recipient is not valid UTF-8 text and cannot be sent to. Save the recipient list as UTF-8, then press Reload.";
inline constexpr const char* kSendCancelled = "Sending cancelled.";
inline constexpr const char* kCancelledAfterData =
    "Sending cancelled after the whole message had reached the server: it may have been delivered.";

// Everything a send needs, settled on the window's thread before the conversation starts.
struct SendJob {
    AccountSettings account;  // from g_fromAddress, g_smtpServer and g_accountOptions
    SecretText password;      // for the account's login; empty without one
    std::string recipient;    // a bare address, or Name <address>: RCPT TO the address, the To header with the name
    std::string subject;
    std::string message;
    DWORD replyTimeout = 0;  // 0 keeps the connection's default
};

// The box that tells how a send went.
struct SendReport {
    std::string text;
    std::string caption;
    unsigned type = 0;  // MB_ICONINFORMATION or MB_ICONEXCLAMATION
    bool sent = false;  // the server accepted the message
};

// What is asked or refused before any connection, in boxes owned by owner:
//   no entry selected, or an empty one -> "No Recipient Selected!"
//   an entry that is not valid UTF-8   -> kRecipientNotUtf8 (a line of the file in another encoding)
//   a login whose password neither the run nor the keyring holds -> the password is asked for
// True with the job filled; false when nothing is to be sent (reported, or the question cancelled).
bool PrepareSend(CWnd& owner, const CComboBox& recipients, const std::string& subject, const std::string& message,
                 const SendTransport& transport, SendJob& job);

// Opens the session and sends the mail; the session stays open, so that its QUIT can follow the
// report. The report:
//   the session could not be opened and no
//   reply text came from the server at all -> "Please check your Internet connection."
//   any other failure to open or to send   -> "Could not send SMS"
//   the server accepted the message        -> "SMS Sent!"
//   the connection was cancelled           -> kSendCancelled, or kCancelledAfterData once the
//                                             end of data had been sent
// A failure box adds the server's refusal and what to do about the failure on further lines,
// where there is something to say.
SendReport PerformSend(CSMTPConnection& connection, const SendJob& job);

void ShowSendReport(const CWnd& owner, const SendReport& report);

// All three on the calling thread; the session is closed (QUIT) after the box has been dismissed.
// True when the server accepted the message.
bool RunSendCommand(CWnd& owner, const CComboBox& recipients, const std::string& subject,
                    const std::string& message, const SendTransport& transport = {});
