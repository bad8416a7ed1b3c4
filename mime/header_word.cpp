#include "mime/header_word.h"

#include <cstring>

#include "mime/header_fold.h"
#include "mime/quoted_printable.h"
#include "platform/text/ascii_text.h"
#include "platform/text/utf8_text.h"

namespace {

// Longer words or stretches of white space cannot share a line of 78 with a leading space.
constexpr std::size_t kLongestRun = kHeaderLineGoal - 1;

// The bytes that an encoded word may carry as they are, wherever it stands (RFC 2047 5(3)).
bool StandsForItself(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '!' ||
           b == '*' || b == '+' || b == '-' || b == '/';
}

void AppendQ(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ') {
            out += '_';
        } else if (StandsForItself(b)) {
            out += c;
        } else {
            out += '=';
            out += NibbleToHex(b >> 4);
            out += NibbleToHex(b & 0x0F);
        }
    }
}

}  // namespace

std::string HeaderCharset(std::string_view charset)
{
    bool named = !charset.empty() && charset.size() <= 40;
    for (const char c : charset) {
        const auto b = static_cast<unsigned char>(c);
        named = named && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                          (b != 0 && std::strchr("!#$%&'+-^_`{}~", c) != nullptr));
    }
    return named ? std::string(charset) : "utf-8";
}

bool IsUtf8Charset(std::string_view charset)
{
    return EqualsIgnoringAsciiCase(charset, "utf-8") || EqualsIgnoringAsciiCase(charset, "utf8");
}

std::size_t CharacterLength(std::string_view text, std::size_t at, bool utf8)
{
    if (!utf8) return 1;
    std::size_t next = at;
    char32_t c = 0;
    NextUtf8Character(text, next, c);  // past one byte where no valid sequence starts
    return next - at;
}

bool NeedsEncodedWords(std::string_view text)
{
    std::size_t run = 0;
    bool runBlank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b > 0x7E || (b < 0x20 && b != '\t')) return true;
        if (b == '=' && i + 1 < text.size() && text[i + 1] == '?') return true;
        const bool blank = IsBlank(text[i]);
        run = run > 0 && blank == runBlank ? run + 1 : 1;
        runBlank = blank;
        if (run > kLongestRun) return true;
    }
    return false;
}

std::string EncodeWords(std::string_view text, std::string_view charset)
{
    const std::string open = "=?" + std::string(charset) + "?q?";
    const std::size_t frame = open.size() + 2;
    const std::size_t room = kMaxEncodedWordLength > frame ? kMaxEncodedWordLength - frame : 0;
    const bool utf8 = IsUtf8Charset(charset);
    std::string out;
    std::string payload;
    std::string piece;
    const auto closeWord = [&] {
        if (!out.empty()) out += ' ';
        out += open;
        out += payload;
        out += "?=";
        payload.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharacterLength(text, i, utf8);
        piece.clear();
        AppendQ(piece, text.substr(i, length));
        if (!payload.empty() && payload.size() + piece.size() > room) closeWord();
        payload += piece;
        i += length;
    }
    if (!payload.empty()) closeWord();
    return out;
}

std::string QEncodeIfNeeded(const std::string& value, const std::string& charset)
{
    return NeedsEncodedWords(value) ? EncodeWords(value, charset) : value;
}
