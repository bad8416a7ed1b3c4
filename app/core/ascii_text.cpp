/*
 * ASCII helpers for case folding and comparison, trimming spaces and tabs, and turning outside
 * text into printable pieces for messages. The case functions leave bytes at 0x80 and above alone,
 * and ShownText replaces each of them.
 */
#include "app/core/ascii_text.h"

#include <algorithm>

char LowerAscii(char c)
{
    // Only A to Z change; bytes from 0x80 up, which may be parts of UTF-8 characters, come back
    // unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The size check comes first, so std::equal never reads past the end of b.
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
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
    // substr clamps limit to the text's size, so a shorter text is shown whole; a tab and each
    // UTF-8 byte each become one "?".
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
