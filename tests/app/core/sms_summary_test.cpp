// The line under the Message field, for texts on either side of its limits.
#include "app/core/sms_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The count line sets characters against the limit. warning is raised either past the limit or
// when more than one SMS is needed. For example, 81 'a' against 80 warns while still one SMS, and
// 71 Unicode units under a limit of 80 warns because they need two parts. 80 '{' is 160 GSM units,
// exactly one SMS, so it passes without a warning. The emoji row has 70 characters but 71 units,
// which makes two parts.
TEST(SmsSummary, TellsLengthAndSmsAndWarnsPastOne)
{
    const std::string zhe = "\xD0\xB6";         // outside the GSM alphabet
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const struct {
        const char* name;
        std::string text;
        std::size_t limit;
        const char* count;
        const char* messages;
        bool warning;
    } cases[] = {
        {"empty", "", 80, "0 / 80", "1 SMS (GSM 7-bit)", false},
        {"plain", "Meet at the caf\xC3\xA9 at 8", 80, "21 / 80", "1 SMS (GSM 7-bit)", false},
        {"80 extension characters fill one SMS", std::string(80, '{'), 80, "80 / 80", "1 SMS (GSM 7-bit)", false},
        {"past the limit", std::string(81, 'a'), 80, "81 / 80", "1 SMS (GSM 7-bit)", true},
        {"several GSM parts", std::string(161, 'a'), 200, "161 / 200", "2 SMS (GSM 7-bit, 153 characters each)", true},
        {"one emoji", "On my way " + smile, 80, "11 / 80", "Unicode: 1 SMS of 70 characters", false},
        {"70 Unicode units", zhe + std::string(69, 'a'), 80, "70 / 80", "Unicode: 1 SMS of 70 characters", false},
        {"71 Unicode units", zhe + std::string(70, 'a'), 80, "71 / 80", "Unicode: 2 SMS of 67 characters each", true},
        {"an emoji takes two units", smile + std::string(69, 'a'), 80, "70 / 80", "Unicode: 2 SMS of 67 characters each",
         true},
    };
    // Each case runs in the same loop, so the trace names the row that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmsSummary summary = SummariseSms(c.text, c.limit);
        EXPECT_EQ(summary.count, c.count);
        EXPECT_EQ(summary.messages, c.messages);
        EXPECT_EQ(summary.warning, c.warning);
    }
}

}  // namespace
