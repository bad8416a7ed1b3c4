#include "mime/header_word.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Words(const std::string& encoded)
{
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= encoded.size();) {
        std::size_t end = encoded.find(' ', start);
        if (end == std::string::npos) end = encoded.size();
        words.push_back(encoded.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The bytes of one word's "Q" text.
std::string DecodeQ(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

TEST(QEncodeIfNeeded, EncodesWhatCannotGoOutAsItStands)
{
    const std::string words(std::string(60, 'w') + " " + std::string(77, 'x') + " end");
    const struct { std::string value; std::string charset; std::string encoded; } cases[] = {
        {"", "utf-8", ""},
        {"plain ? _ = text\twith a tab", "utf-8", "plain ? _ = text\twith a tab"},
        {words, "utf-8", words},
        {"caf\xe9", "iso-8859-1", "=?iso-8859-1?q?caf=E9?="},
        {"a b_c=d?\xe9", "iso-8859-1", "=?iso-8859-1?q?a_b=5Fc=3Dd=3F=E9?="},
        // Inside a word only letters, digits and !*+-/ stand for themselves; tab is encoded too.
        {"Gr\xc3\xbc\xc3\x9f <a@b>,\"x\"\t", "utf-8", "=?utf-8?q?Gr=C3=BC=C3=9F_=3Ca=40b=3E=2C=22x=22=09?="},
        {std::string("esc\x1b bel\x07 nul\0 del\x7f", 19), "utf-8", "=?utf-8?q?esc=1B_bel=07_nul=00_del=7F?="},
        {"=?utf-8?q?hidden?= visible", "utf-8", "=?utf-8?q?=3D=3Futf-8=3Fq=3Fhidden=3F=3D_visible?="},
        {std::string(78, 'x'), "utf-8",
         "=?utf-8?q?" + std::string(56, 'x') + "?= =?utf-8?q?" + std::string(22, 'x') + "?="},
    };
    for (const auto& c : cases) EXPECT_EQ(QEncodeIfNeeded(c.value, c.charset), c.encoded) << c.value;
}

// Words are short enough for a line, and never split a character of the charset.
TEST(EncodeWords, SplitsBetweenWholeCharacters)
{
    std::string cyrillic;
    for (int i = 0; i < 100; ++i) cyrillic += i % 7 == 6 ? " " : "\xd0\xb6";
    const std::string mixed = "a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c\xc3" "d" + std::string(80, '\xe9');
    const struct { std::string text; std::string charset; } cases[] = {
        {cyrillic, "utf-8"},
        {mixed, "UTF-8"},
        {std::string(200, '\xe9'), "iso-8859-1"},
        {"x", std::string(100, 'c')},  // a charset too long for the limit still gives words
    };
    for (const auto& c : cases) {
        // Where the characters of the text begin.
        std::vector<bool> starts(c.text.size() + 1, false);
        for (std::size_t i = 0; i <= c.text.size(); i += i < c.text.size() ? CharacterLength(c.text, i, true) : 1)
            starts[i] = true;
        const std::string encoded = EncodeWords(c.text, c.charset);
        const std::string open = "=?" + c.charset + "?q?";
        std::string decoded;
        for (const std::string& word : Words(encoded)) {
            ASSERT_EQ(word.rfind(open, 0), 0u) << word;
            ASSERT_EQ(word.substr(word.size() - 2), "?=") << word;
            if (c.charset.size() < 40) {
                EXPECT_LE(word.size(), kMaxEncodedWordLength) << word;
            }
            if (IsUtf8Charset(c.charset)) {
                EXPECT_TRUE(starts[decoded.size()]) << "a word starts inside a character: " << word;
            }
            decoded += DecodeQ(word.substr(open.size(), word.size() - open.size() - 2));
        }
        EXPECT_EQ(decoded, c.text) << encoded;
    }
}

// The reader of header text takes back what the writer wrote, whatever the words look like.
TEST(DecodeEncodedWords, ReadsBackWhatEncodeWordsWrote)
{
    std::string cyrillic;
    for (int i = 0; i < 100; ++i) cyrillic += i % 7 == 6 ? " " : "\xd0\xb6";
    const struct { std::string text; std::string charset; std::string utf8; } cases[] = {
        {cyrillic, "utf-8", cyrillic},
        {"  two  blanks, a_b=c?d \t", "utf-8", "  two  blanks, a_b=c?d \t"},
        {"=?utf-8?q?hidden?= visible", "UTF-8", "=?utf-8?q?hidden?= visible"},
        {std::string(200, 'x'), "utf-8", std::string(200, 'x')},
        {"caf\xe9 cr\xe8me", "iso-8859-1", "caf\xc3\xa9 cr\xc3\xa8me"},
    };
    for (const auto& c : cases) {
        const std::string encoded = EncodeWords(c.text, c.charset);
        std::string decoded, problem;
        ASSERT_TRUE(DecodeEncodedWords(encoded, decoded, problem)) << encoded << ": " << problem;
        EXPECT_EQ(decoded, c.utf8) << encoded;
    }
}

TEST(CharacterLength, TakesWholeUtf8SequencesOnly)
{
    const struct { std::string text; bool utf8; std::size_t length; } cases[] = {
        {"a", true, 1},
        {"\xc3\xa9", true, 2},
        {"\xe2\x82\xac", true, 3},
        {"\xf0\x9f\x98\x80", true, 4},
        {"\xc3\xa9", false, 1},
        {"\xc3" "a", true, 1},         // a lead byte without its continuation
        {"\xe2\x82", true, 1},         // cut short
        {"\x82\xac", true, 1},         // a continuation byte alone
        {"\xc0\x80", true, 1},         // never a lead byte
        {"\xf8\x80\x80\x80", true, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CharacterLength(c.text, 0, c.utf8), c.length) << c.text;
}

// A charset a header cannot name (no reader knows it, or it would carry bytes a header may not)
// is named as the program's own, UTF-8.
TEST(HeaderCharset, NamesOnlyWhatReadersKnow)
{
    const struct { std::string charset; std::string named; } cases[] = {
        {"utf-8", "utf-8"},
        {"ISO-8859-1", "ISO-8859-1"},
        {"x-weird_{1}'~", "x-weird_{1}'~"},
        {"", "utf-8"},
        {"utf 8", "utf-8"},
        {"utf-8?q", "utf-8"},
        {"utf-8\r\nX-Evil: 1", "utf-8"},
        {"l\xe4tin", "utf-8"},
        {std::string(41, 'a'), "utf-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(HeaderCharset(c.charset), c.named) << c.charset;
}
