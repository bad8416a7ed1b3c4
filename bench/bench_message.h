#pragma once
// The message every send benchmark sends, as the Send command builds it: To the recipient, a
// blind copy to the sender.
#include "mime/mail_message.h"

#include <string>

namespace quillo::bench {

inline constexpr const char* kSender = "me@example.org";
inline constexpr const char* kRecipient = "5551234@sms.example.net";
inline constexpr const char* kSubject = "Benchmark";
inline constexpr const char* kText = "Running late, see you at the station at 6.";

inline void FillMessage(CMailMessage& message, const std::string& from = kSender, const std::string& to = kRecipient,
                        const std::string& subject = kSubject, const std::string& text = kText)
{
    message.sender = CMailAddress(from);
    message.AppendRecipient(CMailAddress(to), KindTo);
    message.AppendRecipient(CMailAddress(from), KindBcc);
    message.mailerName = "Quillo Version 1.0";
    message.subject = subject;
    message.SetMessageText(text);
}

}  // namespace quillo::bench
