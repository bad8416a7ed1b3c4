/*
 * Turns MeasureSms's result into the counter line's two strings and its warning flag.
 */
#include "app/core/sms_summary.h"

#include "app/core/sms_length.h"

SmsSummary SummariseSms(std::string_view utf8, std::size_t limit)
{
    const SmsLength length = MeasureSms(utf8);
    SmsSummary summary;
    summary.count = std::to_string(length.characters) + " / " + std::to_string(limit);
    const std::string sms = std::to_string(length.messages) + " SMS";
    // For example, 100 UTF-16 units make 2 parts of 67 and give "Unicode: 2 SMS of 67 characters
    // each", while 40 units give "Unicode: 1 SMS of 70 characters".
    const std::string each = length.messages > 1 ? " each" : "";
    if (length.alphabet == SmsAlphabet::Gsm7)
        summary.messages = length.messages > 1
                               ? sms + " (GSM 7-bit, " + std::to_string(length.perMessage) + " characters each)"
                               : sms + " (GSM 7-bit)";
    else
        summary.messages = "Unicode: " + sms + " of " + std::to_string(length.perMessage) + " characters" + each;
    // The two conditions are independent: 90 GSM characters fit one SMS of 160 but pass a limit of
    // 80, so the line still warns.
    summary.warning = length.characters > limit || length.messages > 1;
    return summary;
}
