/*
 * Tests the quoted-printable writer and reader. Worked cases fix the encoder's rules: escaping,
 * where soft breaks fall, a period after a soft break and blanks at a line end. A round trip
 * through QpDecode and a scan over long mixed text check the same bounds in general. Letters and
 * Repeat build inputs of known length, so expected outputs can be written as slices of them.
 */
#include "mime/quoted_printable.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// n letters cycling through the alphabet from first, so any slice is known by its position.
std::string Letters(std::size_t n, char first = 'a')
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

TEST(NibbleToHex, GivesUpperCaseDigits)
{
    const char expected[] = "0123456789ABCDEF";
    // Each value 0 to 15 maps to its upper-case hex digit.
    for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(NibbleToHex(v), expected[v]) << v;
}

TEST(QpEncode, EscapesAndBreaksLines)
{
    const std::string l76 = Letters(76), l75 = Letters(75), l77 = Letters(77), l78 = Letters(78);
    const std::string words = Repeat("word ", 20);  // 100 characters
    // Bytes outside printable ASCII, DEL and NUL included, and = become =XX. A soft-broken line
    // holds 77 characters before its =, while the final line may hold 78 and a line before a hard
    // CR LF at most 76, so 77 letters there get a soft break first. A cut goes before the last
    // blank, which then opens the next line: 100 characters of "word " break after 74, and the
    // final space becomes =20. An escape is never split, so a line may end with a whole escape and
    // its =, up to 79 characters.
    const struct { const char* name; std::string text; std::string encoded; } cases[] = {
        {"empty", "", ""},
        {"escapes", std::string("a=b\xe9\x7f\x01\x00z", 8), "a=3Db=E9=7F=01=00z"},
        {"white space inside a line stays", "a\tb c  d\r\n", "a\tb c  d\r\n"},
        {"period untouched", "..x.y", "..x.y"},
        {"100 letters", Letters(100), l77 + "=\r\n" + Letters(100).substr(77)},
        {"78 letters, last line", l78, l78},
        {"79 letters", Letters(79), l77 + "=\r\n" + Letters(79).substr(77)},
        {"76 letters before CR LF", l76 + "\r\nx", l76 + "\r\nx"},
        {"77 letters before CR LF", l77 + "\r\nx", l77 + "=\r\n\r\nx"},
        {"cut before the last space within 78", words,
         words.substr(0, 74) + "=\r\n" + words.substr(74, 25) + "=20"},
        {"escape never split", l76 + Repeat("\xe9", 5), l76 + "=\r\n" + Repeat("=E9", 5)},
        {"whole escape ends the line", l75 + Repeat("\xe9", 5),
         l75 + "=E9=\r\n" + Repeat("=E9", 4)},
        {"escape ending at 78", Letters(75) + "\xe9" + Letters(10),
         Letters(75) + "=E9=\r\n" + Letters(10)},
        {"escape ending at 77", Letters(74) + "\xe9" + Letters(10),
         Letters(74) + "=E9=\r\n" + Letters(10)},
        {"tab is white space", l76.substr(0, 70) + "\t" + Letters(20),
         l76.substr(0, 70) + "=\r\n\t" + Letters(20)},
    };
    for (const auto& c : cases) EXPECT_EQ(QpEncode(c.text), c.encoded) << c.name;
}

// A soft break must not leave a period at the start of a line: the server would strip it, and a
// line holding only "." would end the data.
TEST(QpEncode, PeriodAfterASoftBreakIsEscaped)
{
    const std::string l77 = Letters(77);
    // 77 letters fill a line, so the period starts the next one and is escaped, while a second
    // period stays raw. With 78 letters and a period, one letter is carried over so the period is
    // not first. A blank opening the line keeps the period after it raw. 200 periods give lines of
    // =2E plus 74 periods, 77 characters each.
    const struct { const char* name; std::string text; std::string encoded; } cases[] = {
        {"period continues the line", l77 + ".abc", l77 + "=\r\n=2Eabc"},
        {"lone period at the end", l77 + "..", l77 + "=\r\n=2E."},
        {"carried letter before the last period", Letters(78) + ".", Letters(78).substr(0, 77) + "=\r\n" +
                                                                    Letters(78).substr(77) + "."},
        {"period after the blank that opens a line", Letters(77) + " .x" + Letters(10),
         Letters(77) + "=\r\n .x" + Letters(10)},
        {"line of periods", std::string(200, '.'),
         std::string(77, '.') + "=\r\n=2E" + std::string(74, '.') + "=\r\n=2E" + std::string(47, '.')},
    };
    for (const auto& c : cases) EXPECT_EQ(QpEncode(c.text), c.encoded) << c.name;
}

// Decoders delete white space at the end of a line (RFC 2045 6.7): a blank there is an escape.
TEST(QpEncode, BlanksThatEndALineAreEscaped)
{
    // Only the last blank of a run is escaped, whether it comes before CR LF, a bare LF or CR, or
    // the end of the text. 120 spaces break as 75 spaces and =20 before the soft break, then 43
    // and =20, because a blank before the = would also end a line.
    const struct { const char* name; std::string text; std::string encoded; } cases[] = {
        {"space at the end", "ok ", "ok=20"},
        {"tab at the end", "see you\t", "see you=09"},
        {"before CR LF", "a \r\nb\t\r\n", "a=20\r\nb=09\r\n"},
        {"only the last of a run", "a \t \r\n", "a \t=20\r\n"},
        {"before a bare LF or CR", "a \nb\t\rc", "a=20\nb=09\rc"},
        {"a line of blanks", std::string(120, ' '),
         std::string(75, ' ') + "=20=\r\n" + std::string(43, ' ') + "=20"},
        {"blank alone", " ", "=20"},
    };
    for (const auto& c : cases) EXPECT_EQ(QpEncode(c.text), c.encoded) << c.name;
}

// The reader takes back what the writer wrote: soft breaks, escapes and escaped blanks undone.
TEST(QpDecode, ReadsBackWhatQpEncodeWrote)
{
    // Texts include a literal "=3D" and a trailing "=\r\n", which must come back as written and
    // not as = or a soft break.
    const std::string texts[] = {
        "plain\r\nlines\r\n",
        "trailing blanks \t\r\n \r\nand at the end \t",
        "a = sign, =3D and =\r\n",
        Letters(300) + "\r\n" + Repeat("\xc3\xa9 ", 80) + "\r\n.",
        Repeat(".", 200) + "\r\n" + Repeat(" ", 200),
        std::string("\x00\x01\x7f\xff", 4),
    };
    for (const std::string& text : texts) EXPECT_EQ(QpDecode(QpEncode(text)), text) << QpEncode(text);
}

TEST(QpEncode, LinesStayWithinTheirBoundsOnLongMixedText)
{
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        // Spaces sit at every 11th position, tabs at other multiples of 29, and other bytes spread
        // over 0 to 255. CR and LF become periods, so the only hard breaks are the CR LF added
        // after every 150 characters.
        const char c = i % 11 == 0 ? ' ' : i % 29 == 0 ? '\t' : static_cast<char>((i * 7919) % 256);
        text += c == '\r' || c == '\n' ? '.' : c;
        if (i % 150 == 149) text += "\r\n";
    }
    const std::string encoded = QpEncode(text);
    std::size_t start = 0;
    bool afterSoftBreak = false;
    while (start < encoded.size()) {
        std::size_t end = encoded.find("\r\n", start);
        // A line ending in = is a soft break and may hold 79 characters with the =; other lines
        // hold at most 78.
        const bool soft = end != std::string::npos && end > start && encoded[end - 1] == '=' &&
                          (end < 3 || encoded[end - 3] != '=');
        if (end == std::string::npos) end = encoded.size();
        const std::string line = encoded.substr(start, end - start);
        EXPECT_LE(line.size(), soft ? 79u : 78u) << line;
        const std::string content = soft ? line.substr(0, line.size() - 1) : line;
        if (!content.empty()) {
            EXPECT_TRUE(content.back() != ' ' && content.back() != '\t') << "blank ends a line: " << line;
        }
        if (afterSoftBreak) {
            // After a soft break no line may start with a period.
            EXPECT_NE(line.rfind('.', 0), 0u) << "soft break before a period: " << line;
        }
        afterSoftBreak = soft;
        // Skips the CR LF; after the last line this passes the end and stops the loop.
        start = end + 2;
    }
}
