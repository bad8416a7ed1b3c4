// Counting the characters of a message where its bytes are odd: line ends written every way, and
// bytes that are no UTF-8 (the window's and quillo-send's agreement on valid text is tested with
// the window's shell).
#include "platform/text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CountCharacters, CountsCharactersNotBytes)
{
    EXPECT_EQ(CountCharacters(""), 0u);
    EXPECT_EQ(CountCharacters("abc"), 3u);
    EXPECT_EQ(CountCharacters("\xc3\xa9t\xc3\xa9"), 3u);                // été
    EXPECT_EQ(CountCharacters("\xe2\x82\xac\xf0\x9f\x98\x80"), 2u);  // euro sign, emoji
}

TEST(CountCharacters, CountsEachLineEndAndEachStrayByteOnce)
{
    const struct {
        std::string text;
        std::size_t characters;
    } cases[] = {
        {"\r\n", 1},
        {"\r\r\n", 2},      // a CR alone, then a line end
        {"\n\r", 2},        // LF then CR: two line ends
        {"a\r", 2},         // a CR that ends the text
        {"ok\xff", 3},      // a stray byte
        {"\xe2\x82", 2},    // a cut-off sequence: each byte alone
        {"\xc0\xaf", 2},    // an overlong sequence
        {"\xed\xa0\x80", 3},  // an encoded surrogate
        {"\xff\r\n", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountCharacters(c.text), c.characters) << testing::PrintToString(c.text);
}

}  // namespace
