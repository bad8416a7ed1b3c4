/*
 * Decodes base64 and quoted-printable bodies. DecodeBase64 gathers six-bit values four at a time
 * into three bytes, and checks the padding once, at the end. DecodeQuotedPrintable works line by
 * line, keeping each line's own end unless a trailing "=" joins the line to the next.
 */
#include "send/transfer_decoding.h"

#include "platform/text/ascii_text.h"

namespace {

// Returns -1 for every character outside the standard alphabet, so '-' and '_' are rejected.
int Sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

bool DecodeBase64(std::string_view text, std::string& out)
{
    // Cleared first; after a false result, out may still hold the bytes decoded so far.
    out.clear();
    unsigned bits = 0;
    int held = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n' || IsBlank(c))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = Sextet(c);
        // Any alphabet character after an "=" fails, so padding can only end the text.
        if (value < 0 || padding > 0)
            return false;
        bits = (bits << 6) | static_cast<unsigned>(value);
        if (++held == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            held = 0;
        }
    }
    // A group of two or three characters carries one or two bytes; padding, when present, fills
    // the group to four.
    if (held == 1 || (padding > 0 && held + padding != 4) || padding > 2)
        return false;
    // Two leftover characters hold 12 bits, whose top 8 form one byte; three hold 18 bits, giving
    // two bytes. For example, "TWE" gives 79236, and the shifts by 10 and 2 give 'M' and 'a'.
    if (held == 2) {
        out += static_cast<char>(bits >> 4);
    } else if (held == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    }
    return true;
}

std::string DecodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        const bool hasBreak = end != std::string_view::npos;
        text.remove_prefix(hasBreak ? end + 1 : text.size());
        // The line's end is kept before the trailing blanks are stripped, so a CRLF stays a CRLF
        // in the output.
        std::string_view lineEnd = hasBreak ? "\n" : "";
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            lineEnd = "\r\n";
        }
        // Blanks are stripped before the soft-break test, so "= " at the end of a line still joins
        // it to the next.
        while (!line.empty() && IsBlank(line.back()))
            line.remove_suffix(1);
        bool soft = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                out += line[i];
                continue;
            }
            if (i + 1 == line.size()) {
                soft = true;
                break;
            }
            const int high = HexDigitValue(line[i + 1]);
            // With "=A" at the end of a line, low is -1; the "=" is kept, and the 'A' is copied on
            // the next pass.
            const int low = i + 2 < line.size() ? HexDigitValue(line[i + 2]) : -1;
            if (high < 0 || low < 0) {
                out += '=';
                continue;
            }
            // For example, "=3D" yields '=' and "=e9" yields byte 0xE9.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (!soft)
            out += lineEnd;
    }
    return out;
}
