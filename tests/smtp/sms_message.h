#pragma once
// The message the Send command builds, for the SMTP tests: one To recipient, the sender as a
// blind copy, a fixed Date.
#include "mime/mail_message.h"
#include "platform/local_time.h"

#include <string>

namespace quillo::test {

inline const char* const kFrom = "me@example.org";
inline const char* const kTo = "5551234@sms.example.net";

inline void FillSmsMessage(CMailMessage& message, const std::string& text)
{
    message.sender = CMailAddress(kFrom);
    message.AppendRecipient(CMailAddress(kTo), KindTo);
    message.AppendRecipient(CMailAddress(kFrom), KindBcc);
    message.mailerName = "Quillo Version 1.0";
    message.subject = "Hi";
    message.SetClock([] { return LocalTimeAt(1765000000); });
    message.SetMessageText(text);
}

}  // namespace quillo::test
