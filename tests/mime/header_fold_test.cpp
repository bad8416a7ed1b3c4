/*
 * Tests FoldField, which breaks a header field into lines joined by CR LF. Removing each CR LF
 * must give back the field, every continuation line must start with a blank and hold more than
 * blanks, and the widest line is checked against an expected count. A word longer than 998
 * characters is split inside, with an added space.
 */
#include "mime/header_fold.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Splits at each CR LF and always keeps the piece after the last one, so text ending in CR LF
// gives a trailing empty line.
std::vector<std::string> Lines(const std::string& folded)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = folded.find("\r\n", start);
        lines.push_back(folded.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

// Unfolding removes only the CR LF, so the blank that opens each continuation line stays in the
// field.
std::string Unfolded(const std::string& folded)
{
    std::string out;
    for (const std::string& line : Lines(folded)) out += line;
    return out;
}

// Appends "w0 w1 w2 ..." until there are at least length characters, so the result can overshoot
// by part of a word.
std::string Words(std::size_t length)
{
    std::string text;
    for (int i = 0; text.size() < length; ++i) text += (i ? " w" : "w") + std::to_string(i);
    return text;
}

}  // namespace

TEST(FoldField, FoldsBeforeWhiteSpaceAndUnfoldsToTheSameField)
{
    // longest is the widest line after folding. "Subject: " is 9 characters, so 69 x's fill
    // exactly 78, and 100 x's give 109, because a word is not broken below 998.
    const struct { const char* name; std::string field; std::size_t longest; } cases[] = {
        {"short field", "Subject: Hi", 11},
        {"78 characters", "Subject: " + std::string(69, 'x'), 78},
        {"words", "Subject: " + Words(1000), 78},
        {"tabs and runs of blanks", "X-A: a\tb  " + std::string(100, ' ') + "c \t d" + std::string(80, 'e'), 103},
        {"a long word keeps its own line", "Subject: short " + std::string(100, 'x') + " tail", 101},
        {"first word stays on the first line", "Subject: " + std::string(100, 'x') + " tail", 109},
        {"trailing blanks stay on the last word's line", "Subject: " + Words(70) + std::string(20, ' '), 78},
        {"no colon", Words(200), 77},
        {"a colon late in a line without one", Words(200) + " a:b", 77},
    };
    for (const auto& c : cases) {
        const std::string folded = FoldField(c.field);
        EXPECT_EQ(Unfolded(folded), c.field) << c.name;
        const std::vector<std::string> lines = Lines(folded);
        std::size_t longest = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            longest = std::max(longest, lines[i].size());
            if (i > 0) {
                EXPECT_TRUE(lines[i][0] == ' ' || lines[i][0] == '\t') << c.name << ": " << lines[i];
                EXPECT_NE(lines[i].find_first_not_of(" \t"), std::string::npos) << c.name << ": blank line " << i;
            }
        }
        EXPECT_EQ(longest, c.longest) << c.name << "\n" << folded;
    }
    EXPECT_EQ(Lines(FoldField("Subject: " + std::string(100, 'x') + " tail"))[0], "Subject: " + std::string(100, 'x'));
}

// Only a word longer than a line may be broken, after 998 characters, by a fold that adds a space.
TEST(FoldField, BreaksAWordLongerThanTheLimit)
{
    const std::string field = "X-Long: " + std::string(2500, 'x') + " end";
    const std::vector<std::string> lines = Lines(FoldField(field));
    ASSERT_EQ(lines.size(), 4u);
    // 8 + 990 and 1 + 997 both make 998, and the 513 left over are 2500 - 990 - 997.
    EXPECT_EQ(lines[0], "X-Long: " + std::string(990, 'x'));
    EXPECT_EQ(lines[1], " " + std::string(997, 'x'));
    EXPECT_EQ(lines[2], " " + std::string(513, 'x'));
    EXPECT_EQ(lines[3], " end");

    // Blanks after a long word: the break leaves the word's last character below them, so
    // that no line is white space alone.
    const std::vector<std::string> blanks = Lines(FoldField("X-B: " + std::string(990, 'y') + std::string(20, ' ')));
    ASSERT_EQ(blanks.size(), 2u);
    EXPECT_EQ(blanks[0], "X-B: " + std::string(989, 'y'));
    EXPECT_EQ(blanks[1], " y" + std::string(20, ' '));
}
