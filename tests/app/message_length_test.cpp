// The limit on a message's length means one thing wherever it is held: the window's check of the
// Message field, the counter under it and quillo-send's --max-length count the same characters.
#include "app/core/sms_summary.h"
#include "platform/text/utf8_text.h"
#include "platform/ui/dialog.h"
#include "send/message_text.h"
#include "tests/app/shell_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using MessageLengthTest = quillo::test::ShellTest;

// Whether the window's check of a field limited to limit characters takes text.
bool WindowTakes(const std::string& text, std::size_t limit)
{
    CDataExchange exchange(nullptr, true);
    DDV_MaxChars(&exchange, text, static_cast<int>(limit));
    return !exchange.Failed();
}

bool QuilloSendTakes(const std::string& text, std::size_t limit)
{
    std::string problem;
    return CheckMessage("", text, limit, problem);
}

TEST_F(MessageLengthTest, TheWindowItsCounterAndQuilloSendCountAlike)
{
    const struct {
        const char* what;
        std::string text;
        std::size_t characters;
    } cases[] = {
        {"ASCII", "Back at 6", 9},
        {"LF", "a\nb\n", 4},
        {"CR LF, as pasted from elsewhere", "a\r\nb\r\n", 4},
        {"2-byte characters", "caf\xc3\xa9 cr\xc3\xa8me", 10},
        {"a 4-byte character", "ok \xf0\x9f\x98\x80", 4},
        {"a combining mark counts as a phone counts it", "cafe\xcc\x81", 5},
        {"eighty with line ends", std::string(38, 'x') + "\r\n" + std::string(39, 'y') + "\n" + "\xe2\x82\xac", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CountCharacters(c.text), c.characters);
        const std::string limit = std::to_string(c.characters);
        EXPECT_EQ(SummariseSms(c.text, c.characters).count, limit + " / " + limit);
        EXPECT_TRUE(WindowTakes(c.text, c.characters));
        EXPECT_FALSE(WindowTakes(c.text, c.characters - 1));
        EXPECT_TRUE(QuilloSendTakes(c.text, c.characters));
        EXPECT_FALSE(QuilloSendTakes(c.text, c.characters - 1));
    }
    // The window said so each time it refused.
    EXPECT_EQ(m_boxes.size(), std::size(cases));
}

}  // namespace
