#include "app/core/sms_length.h"

#include "platform/text/utf8_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The GSM 7-bit default alphabet outside ASCII's printable range, by Unicode code point.
constexpr std::array<char32_t, 41> kBasicNonAscii = {
    0x000A, 0x000D,                                                  // line feed, carriage return
    0x00A1, 0x00A3, 0x00A4, 0x00A5, 0x00A7, 0x00BF,                  // ¡ £ ¤ ¥ § ¿
    0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00D8,  // Ä Å Æ Ç É Ñ Ö Ø
    0x00DC, 0x00DF, 0x00E0, 0x00E4, 0x00E5, 0x00E6, 0x00E8, 0x00E9,  // Ü ß à ä å æ è é
    0x00EC, 0x00F1, 0x00F2, 0x00F6, 0x00F8, 0x00F9, 0x00FC,          // ì ñ ò ö ø ù ü
    0x0393, 0x0394, 0x0398, 0x039B, 0x039E, 0x03A0, 0x03A3, 0x03A6,  // Γ Δ Θ Λ Ξ Π Σ Φ
    0x03A8, 0x03A9,                                                  // Ψ Ω
};

// Printable ASCII that the default alphabet lacks: the grave accent, and the characters it
// has only in its extension table.
constexpr std::string_view kAsciiOutside = "`";
constexpr std::string_view kAsciiExtension = "^{}\\[~]|";

// Septets a character takes in the GSM 7-bit alphabet: 1, 2 (extension table), or 0 when the
// alphabet does not have it.
int GsmSeptets(char32_t c)
{
    if (c >= 0x20 && c < 0x7F) {
        const char ascii = static_cast<char>(c);
        if (kAsciiOutside.find(ascii) != std::string_view::npos)
            return 0;
        return kAsciiExtension.find(ascii) != std::string_view::npos ? 2 : 1;
    }
    if (c == 0x20AC || c == 0x000C)  // euro sign, form feed
        return 2;
    return std::find(kBasicNonAscii.begin(), kBasicNonAscii.end(), c) != kBasicNonAscii.end() ? 1 : 0;
}

// SMS needed for characters of the given widths when one SMS holds single units and each part
// of a longer text holds part units; a character never straddles two parts.
std::size_t CountMessages(const std::vector<unsigned char>& widths, std::size_t total, std::size_t single,
                          std::size_t part)
{
    if (total <= single)
        return 1;
    std::size_t messages = 1;
    std::size_t used = 0;
    for (const unsigned char width : widths) {
        if (used + width > part) {
            ++messages;
            used = 0;
        }
        used += width;
    }
    return messages;
}

}  // namespace

SmsLength MeasureSms(std::string_view utf8)
{
    std::vector<unsigned char> septets, codeUnits;
    bool gsm = true;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        NextUtf8Character(utf8, i, c);  // an invalid byte is U+FFFD, outside the GSM alphabet
        const int s = GsmSeptets(c);
        gsm = gsm && s > 0;
        septets.push_back(static_cast<unsigned char>(s));
        codeUnits.push_back(c >= 0x10000 ? 2 : 1);
    }
    SmsLength length;
    length.characters = CountCharacters(utf8);
    const std::vector<unsigned char>& widths = gsm ? septets : codeUnits;
    length.alphabet = gsm ? SmsAlphabet::Gsm7 : SmsAlphabet::Ucs2;
    for (const unsigned char w : widths)
        length.units += w;
    const std::size_t single = gsm ? kGsm7Single : kUcs2Single;
    const std::size_t part = gsm ? kGsm7Part : kUcs2Part;
    length.messages = CountMessages(widths, length.units, single, part);
    length.perMessage = length.messages == 1 ? single : part;
    return length;
}
