#pragma once
// The Send command: one plain-text mail from the configured From address to the selected
// recipient, through the configured account, with the outcome told in a message box.
#include "app/core/sms_mail.h"
#include "platform/last_error.h"

#include <string>

class CComboBox;
class CWnd;

// The connection's reply time-out for the Send command; tests shorten it.
struct SendTransport {
    DWORD replyTimeout = 0;  // milliseconds; 0 keeps the connection's default
};

// Sends subject and message to the entry selected in recipients (a bare address, or Name <address>:
// RCPT TO the address, the To header with the name), from g_fromAddress through
// g_smtpServer with the account of g_accountOptions, and reports the outcome in a box owned by owner:
//   no entry selected, or an empty one     -> "No Recipient Selected!" (no connection is opened)
//   the session could not be opened and no
//   reply text came from the server at all -> "Please check your Internet connection."
//   any other failure to open or to send   -> "Could not send SMS"
//   the server accepted the message        -> "SMS Sent!"
// A failure box adds the server's refusal and what to do about the failure on further lines,
// where there is something to say. A login's password comes from the keyring, or is asked for
// (cancelling the question sends nothing and reports nothing). An entry that is not valid UTF-8
// (a line of the file in another encoding) is refused with kRecipientNotUtf8 before any
// connection. The session is closed (QUIT) after the box has been dismissed. True when the
// server accepted the message.
inline constexpr const char* kRecipientNotUtf8 =
    "The selected recipient is not valid UTF-8 text and cannot be sent to. Save the recipient list as UTF-8, then press Reload.";
bool RunSendCommand(CWnd& owner, const CComboBox& recipients, const std::string& subject,
                    const std::string& message, const SendTransport& transport = {});
