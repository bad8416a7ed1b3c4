/*
 * Puts header values on one line, with line breaks turned into spaces, and wraps text as a quoted
 * string with backslash escapes.
 */
#include "mime/header_value.h"

#include "platform/text/ascii_text.h"

std::string OneLineValue(const std::string& value)
{
    if (value.find_first_of("\r\n") == std::string::npos) return value;
    std::string line;
    line.reserve(value.size());
    bool inBreak = false;
    for (const char c : value) {
        if (c == '\r' || c == '\n') {
            // Only the first break of a run adds a space: "a\r\n\r\nb" gives "a b".
            if (!inBreak) line += ' ';
            inBreak = true;
        } else {
            line += c;
            inBreak = false;
        }
    }
    return line;
}

std::string OneLine(std::string_view text)
{
    std::string line;
    // Each CR, LF and tab becomes a space on its own, unlike the runs that OneLineValue collapses.
    for (const char c : text)
        line += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    return std::string(TrimBlanks(line));
}

std::string QuotedString(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
