// What a gateway makes of a text: alphabet, units and the number of SMS, at the boundaries.
#include "app/core/sms_length.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Concatenates n copies of piece, so a multi-byte UTF-8 character can be repeated up to an exact
// boundary count; n of zero gives an empty string.
std::string Times(std::size_t n, const std::string& piece)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += piece;
    return text;
}

const std::string kZhe = "\xD0\xB6";           // ж, outside the GSM alphabet
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units
const std::string kEuro = "\xE2\x82\xAC";       // €, an extension character

// Each row fixes what MeasureSms must report. A single GSM 7-bit SMS holds 160 units and each part
// of a longer one holds 153, so 306 = 2 × 153 still fits two parts and 307 needs three. For UCS-2
// the figures are 70 and 67, so 134 fits two parts and 135 needs three. An extension character
// costs two units in GSM but only one once the text is UCS-2.
TEST(SmsLength, CountsAsTheGatewayDoes)
{
    const auto gsm = SmsAlphabet::Gsm7;
    const auto ucs2 = SmsAlphabet::Ucs2;
    // characters counts what the person typed and units what the gateway counts. perMessage is the
    // capacity of each part for the resulting message count. Empty text still counts as one
    // message.
    const struct {
        const char* name;
        std::string text;
        SmsAlphabet alphabet;
        std::size_t characters, units, messages, perMessage;
    } cases[] = {
        {"empty", "", gsm, 0, 0, 1, 160},
        {"plain", "Meet at 6 @ Caf\xC3\xA9 $5 \xC2\xA3\x33", gsm, 22, 22, 1, 160},
        {"Greek capitals and line ends", "\xCE\x94\xCE\xA9\n\r", gsm, 4, 4, 1, 160},
        {"160 GSM", std::string(160, 'a'), gsm, 160, 160, 1, 160},
        {"161 GSM", std::string(161, 'a'), gsm, 161, 161, 2, 153},
        {"306 GSM", std::string(306, 'a'), gsm, 306, 306, 2, 153},
        {"307 GSM", std::string(307, 'a'), gsm, 307, 307, 3, 153},
        {"extension characters count two", "{}[]\\~^|" + kEuro, gsm, 9, 18, 1, 160},
        {"an extension character past 160", std::string(159, 'a') + "{", gsm, 160, 161, 2, 153},
        {"80 extension characters", Times(80, "|"), gsm, 80, 160, 1, 160},
        // The escape and its character stay together: 152 + 2 does not fit a part of 153.
        {"an extension character at a part's end", std::string(152, 'a') + "{" + std::string(152, 'a'), gsm,
         305, 306, 3, 153},
        {"grave accent", "`", ucs2, 1, 1, 1, 70},
        {"tab", "a\tb", ucs2, 3, 3, 1, 70},
        {"curly quote", "\xE2\x80\x9Cok\xE2\x80\x9D", ucs2, 4, 4, 1, 70},
        {"70 UCS-2", Times(70, kZhe), ucs2, 70, 70, 1, 70},
        {"71 UCS-2", Times(71, kZhe), ucs2, 71, 71, 2, 67},
        {"134 UCS-2", Times(134, kZhe), ucs2, 134, 134, 2, 67},
        {"135 UCS-2", Times(135, kZhe), ucs2, 135, 135, 3, 67},
        {"one emoji", kEmoji, ucs2, 1, 2, 1, 70},
        {"one emoji in GSM text", std::string(68, 'a') + kEmoji, ucs2, 69, 70, 1, 70},
        {"one emoji past 70", std::string(69, 'a') + kEmoji, ucs2, 70, 71, 2, 67},
        // Both halves of the pair stay in one part: 66 + 2 does not fit a part of 67.
        {"an emoji at a part's end", std::string(66, 'a') + kEmoji + std::string(66, 'a'), ucs2, 133, 134, 3, 67},
        {"extension characters in UCS-2 count one", "{" + kZhe, ucs2, 2, 2, 1, 70},
        {"a stray byte", "ok\xFF", ucs2, 3, 3, 1, 70},
        {"a cut-off sequence", "ok\xE2\x82", ucs2, 4, 4, 1, 70},
        {"an overlong sequence", "\xC0\xAF", ucs2, 2, 2, 1, 70},
        {"an encoded surrogate", "\xED\xA0\x80", ucs2, 3, 3, 1, 70},
    };
    // Malformed UTF-8 forces UCS-2, and each byte that does not decode counts as one character and
    // one unit: the cut-off "ok\xE2\x82" gives 4, and the overlong pair gives 2.
    for (const auto& c : cases) {
        // All cases share one loop, so the trace names the failing row.
        SCOPED_TRACE(c.name);
        const SmsLength length = MeasureSms(c.text);
        EXPECT_EQ(length.alphabet, c.alphabet);
        EXPECT_EQ(length.characters, c.characters);
        EXPECT_EQ(length.units, c.units);
        EXPECT_EQ(length.messages, c.messages);
        EXPECT_EQ(length.perMessage, c.perMessage);
    }
}

}  // namespace
