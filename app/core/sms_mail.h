#pragma once
// The mail that carries one SMS, as the window's Send command and the command-line sender both
// send it: From the account's address (with its name, when the settings give one), To (and Cc) the recipients with their names, a blind copy
// to the sender, the subject, Quillo's X-Mailer and the text as a plain single-part body.
#include "app/core/recipient_line.h"

#include <string>
#include <vector>

class CMailMessage;

inline constexpr const char* kMailerName = "Quillo Version 1.0";

struct SmsMail {
    std::string from;
    std::vector<RecipientLine> to;
    std::vector<RecipientLine> cc;
    std::vector<RecipientLine> bcc;  // besides the sender's own copy
    std::string subject;
    std::string text;
    std::string fromName;  // the From header's display name (from_full_name); empty: none
    std::string messageId;  // the mail's own Message-ID, when it came with one; empty: a new one
};

// Fills an empty message. Envelope order: the To recipients, the Cc, the Bcc, then the sender.
void ComposeSmsMail(const SmsMail& content, CMailMessage& mail);
