/*
 * Copies an SmsMail into a CMailMessage: each recipient kind goes through one shared loop, then
 * the sender's own copy is added, and then the headers and the body are set.
 */
#include "app/core/sms_mail.h"

#include "mime/mail_address.h"
#include "mime/mail_message.h"

void ComposeSmsMail(const SmsMail& content, CMailMessage& mail)
{
    const auto append = [&mail](const std::vector<RecipientLine>& recipients, RecipientKind kind) {
        for (const RecipientLine& recipient : recipients)
            mail.AppendRecipient(CMailAddress(recipient.name, recipient.address), kind);
    };
    append(content.to, KindTo);
    append(content.cc, KindCc);
    append(content.bcc, KindBcc);
    // The sender's own copy goes in after every listed recipient and uses the bare address;
    // fromName goes only into the sender field below.
    mail.AppendRecipient(CMailAddress(content.from), KindBcc);
    mail.mailerName = kMailerName;
    mail.sender = CMailAddress(content.fromName, content.from);
    mail.subject = content.subject;
    mail.messageId = content.messageId;
    mail.SetMessageText(content.text);
}
