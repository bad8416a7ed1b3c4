/*
 * Decodes UTF-8 one character at a time. Validation and counting both walk the text through
 * NextUtf8Character, which always moves at least one byte, so neither loop can stall.
 */
#include "platform/text/utf8_text.h"

bool NextUtf8Character(std::string_view text, std::size_t& i, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    c = lead;
    if (lead < 0x80)
        return true;
    c = 0xFFFD;
    // Continuation bytes after the lead, and the least character that needs that many.
    const int extra = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                    : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
    if (extra == 0 || text.size() - i < static_cast<std::size_t>(extra))
        return false;
    const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    // The lead keeps its low 6 - extra bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    char32_t value = lead & (0x7F >> (extra + 1));
    for (int k = 0; k < extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    // i moves over the continuation bytes only here, so any failure above leaves it just past the
    // lead.
    i += extra;
    c = value;
    return true;
}

std::size_t CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    char32_t c = 0;
    for (std::size_t i = 0; i < text.size();) {
        const bool crBeforeLf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        NextUtf8Character(text, i, c);
        // "a\r\nb" counts 3: the CR is decoded but not counted, and the LF after it is counted.
        count += !crBeforeLf;
    }
    return count;
}

bool IsUtf8(std::string_view text)
{
    char32_t c = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!NextUtf8Character(text, i, c))
            return false;
    }
    return true;
}
