/*
 * Byte-wise helpers that compare, classify, trim and quote bytes by their ASCII meaning alone. A
 * byte at 0x80 or above passes through them unchanged and is never taken as a letter, blank or
 * digit.
 */
#include "platform/text/ascii_text.h"

#include <algorithm>
#include <charconv>

char LowerAscii(char c)
{
    // Only A to Z change; every other byte is returned as it is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The size test comes first, so std::equal never reads past the end of b.
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsBlankOrLineBreak(char c)
{
    return IsBlank(c) || c == '\r' || c == '\n';
}

bool IsAsciiControl(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

bool IsControlOtherThanTab(char c)
{
    return c != '\t' && IsAsciiControl(c);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = LowerAscii(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool ParseDecimal(std::string_view text, int low, int high, int& value)
{
    // The digit check rejects what from_chars alone would accept, such as a leading minus sign. A
    // value too large for int makes from_chars report an error, so "99999999999" gives false.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string ShownText(std::string_view text, std::size_t limit)
{
    std::string shown;
    for (const char c : text.substr(0, limit))
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return shown;
}

std::string QuotedText(std::string_view text, std::size_t limit)
{
    std::string quoted(1, '"');
    quoted.append(ShownText(text, limit)).push_back('"');
    return quoted;
}
