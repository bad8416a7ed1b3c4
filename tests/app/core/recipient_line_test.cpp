// Lines of recipients.txt with and without names, read and written.
#include "app/core/recipient_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A line is read as named only when it ends in <address> with a non-empty address that has no
// blank in it; otherwise the whole line is the address byte for byte, blanks and a final CR
// included. The address is taken from the last "<", so "a <b> <c@x>" has the name "a <b>". A name
// is unquoted only when it is a single closed quoted text; otherwise it is kept as written.
TEST(RecipientLine, ReadsNamedLinesAndKeepsEveryOtherLineWhole)
{
    const struct {
        std::string line;
        std::string name;
        std::string address;
    } cases[] = {
        // Bare lines are the address byte for byte, as they always were.
        {"5551234567@vtext.com", "", "5551234567@vtext.com"},
        {"  5551234567@vtext.com \t", "", "  5551234567@vtext.com \t"},
        {"", "", ""},
        {"Jo >", "", "Jo >"},
        {"Jo <>", "", "Jo <>"},
        {"Jo <a b@x>", "", "Jo <a b@x>"},
        {"Jo <a@x>\r", "", "Jo <a@x>\r"},
        {"Jo <a@x> more", "", "Jo <a@x> more"},
        // Named lines.
        {"Jo Smith <5551234567@vtext.com>", "Jo Smith", "5551234567@vtext.com"},
        {"  Jo \t<a@x>  ", "Jo", "a@x"},
        {"Jo<a@x>", "Jo", "a@x"},
        {"<a@x>", "", "a@x"},
        {"\"Smith, Jo\" <a@x>", "Smith, Jo", "a@x"},
        {"\"Say \\\"hi\\\" \\\\ bye\" <a@x>", "Say \"hi\" \\ bye", "a@x"},
        {"\" padded \" <a@x>", " padded ", "a@x"},
        {"a <b> <c@x>", "a <b>", "c@x"},
        {"\"unclosed <a@x>", "\"unclosed", "a@x"},
        {"\"two\" \"parts\" <a@x>", "\"two\" \"parts\"", "a@x"},
        {"J\xC3\xB6rg <a@x>", "J\xC3\xB6rg", "a@x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const RecipientLine read = ParseRecipientLine(c.line);
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.address, c.address);
    }
}

// An empty name writes the bare address. Quotes are added only where reading back would otherwise
// change the name: a blank at an end, a leading quote, or a "<". "back\\slash \"quoted\"" does not
// start with a quote, so it stays bare. Every line written here must read back to the same name
// and address.
TEST(RecipientLine, WritesLinesThatReadBackTheSame)
{
    const struct {
        std::string name;
        std::string address;
        std::string line;
    } cases[] = {
        {"", "5551234567@vtext.com", "5551234567@vtext.com"},
        {"Jo Smith", "5551234567@vtext.com", "Jo Smith <5551234567@vtext.com>"},
        {"Smith, Jo", "a@x", "Smith, Jo <a@x>"},
        {"back\\slash \"quoted\"", "a@x", "back\\slash \"quoted\" <a@x>"},
        {" padded", "a@x", "\" padded\" <a@x>"},
        {"\"quoted\"", "a@x", "\"\\\"quoted\\\"\" <a@x>"},
        {"a <b>", "c@x", "\"a <b>\" <c@x>"},
        {"tab\t", "a@x", "\"tab\t\" <a@x>"},
        {" ", "a@x", "\" \" <a@x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line;
        ASSERT_TRUE(FormatRecipientLine({c.name, c.address}, line));
        EXPECT_EQ(line, c.line);
        const RecipientLine back = ParseRecipientLine(line);
        EXPECT_EQ(back.name, c.name);
        EXPECT_EQ(back.address, c.address);
    }

    // What no line can hold is refused, and the line is left alone.
    const RecipientLine refused[] = {
        {"Jo", ""}, {"", ""}, {"Jo", "a b@x"}, {"", "a<b@x"}, {"Jo", "a>@x"}, {"Jo", "a@x\r"},
        {"Jo\nSmith", "a@x"}, {"Jo\r", "a@x"}, {std::string("Jo\0", 3), "a@x"},
    };
    for (const auto& r : refused) {
        std::string line = "unchanged";
        EXPECT_FALSE(FormatRecipientLine(r, line)) << r.name << " / " << r.address;
        // When a pair is refused the output string keeps what it held before.
        EXPECT_EQ(line, "unchanged");
    }
}

}  // namespace
