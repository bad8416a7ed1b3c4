/*
 * Writes and reads RFC 2047 encoded words. NeedsEncodedWords decides whether header text must be
 * encoded, and EncodeWords packs it into Q words, using CharacterLength to keep whole characters
 * and AppendQ for the escapes. DecodeEncodedWords scans text from outside: ReadEncodedWord finds
 * each word, WordBytes undoes its Q or B encoding, and ToUtf8 converts its charset.
 */
#include "mime/header_word.h"

#include <cstring>

#include "mime/base64_codec.h"
#include "mime/charset_text.h"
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
        // A space becomes '_'; every byte outside StandsForItself, including '_', '=' and '?',
        // becomes =XX, so '?' is written "=3F".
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


// A word read from outside that is longer than this is no encoded word (75 are allowed; real
// writers stay well below).
constexpr std::size_t kMaxWordLength = 1024;

// The charset and text are views into the scanned input, so they are valid only while that input
// lives.
struct EncodedWord {
    std::string_view charset;
    char encoding = 0;  // 'q' or 'b'
    std::string_view text;
    std::size_t length = 0;  // of the whole word, "=?" to "?="
};

bool IsTokenChar(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F && c != '?' && c != '(' && c != ')' && c != '<' && c != '>' && c != '@' && c != ','
           && c != ';' && c != ':' && c != '"' && c != '/' && c != '[' && c != ']' && c != '.' && c != '=';
}

// The encoded word that starts at text[0], if one does.
bool ReadEncodedWord(std::string_view text, EncodedWord& word)
{
    if (text.substr(0, 2) != "=?")
        return false;
    std::size_t at = 2;
    // The charset runs over token characters and periods; the scan stops at kMaxWordLength, so an
    // overlong charset fails the '?' check below.
    while (at < text.size() && at < kMaxWordLength && (IsTokenChar(text[at]) || text[at] == '.'))
        ++at;
    // Needs a nonempty charset, then '?', one encoding letter and '?': in "=?utf-8?q?x?=", at is 7
    // and text[9] is '?'.
    if (at == 2 || at + 2 >= text.size() || text[at] != '?' || text[at + 2] != '?')
        return false;
    word.charset = text.substr(2, at - 2);
    const char encoding = text[at + 1];
    if (encoding != 'q' && encoding != 'Q' && encoding != 'b' && encoding != 'B')
        return false;
    // Setting bit 0x20 lowercases 'Q' and 'B', so later code compares only with 'q' and 'b'.
    word.encoding = static_cast<char>(encoding | 0x20);
    const std::size_t start = at + 3;
    // The word ends at the first "?=" after the encoding; an end past kMaxWordLength, or a space,
    // control or 8-bit byte in the text, refuses it.
    const std::size_t end = text.find("?=", start);
    if (end == std::string_view::npos || end > kMaxWordLength)
        return false;
    word.text = text.substr(start, end - start);
    for (const char c : word.text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F)
            return false;
    }
    word.length = end + 2;
    return true;
}

// The bytes an encoded word carries; false when its text is not valid in its encoding.
bool WordBytes(const EncodedWord& word, std::string& bytes)
{
    // B text goes through the strict decoder, so a broken text fails the word instead of decoding
    // by low bits.
    if (word.encoding == 'b')
        return DecodeBase64Strictly(word.text, bytes);
    bytes.clear();
    for (std::size_t i = 0; i < word.text.size(); ++i) {
        const char c = word.text[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=') {
            // An '=' needs two hex digits after it: a trailing "=4" is refused, while "=41" gives
            // 'A'.
            if (i + 2 >= word.text.size())
                return false;
            const int high = HexDigitValue(word.text[i + 1]);
            const int low = HexDigitValue(word.text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += c;
        }
    }
    return true;
}

}  // namespace

std::string HeaderCharset(std::string_view charset)
{
    // Only a name of 1 to 40 allowed characters is kept; an empty or longer name, or one holding a
    // space or quote, becomes "utf-8".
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
        // Tab is the only control byte let through; DEL (0x7F) and every 8-bit byte need encoding.
        if (b > 0x7E || (b < 0x20 && b != '\t')) return true;
        if (b == '=' && i + 1 < text.size() && text[i + 1] == '?') return true;
        const bool blank = IsBlank(text[i]);
        // run counts the current stretch of one kind, blank or not, and restarts at 1 on a switch,
        // so 78 letters in a row exceed kLongestRun.
        run = run > 0 && blank == runBlank ? run + 1 : 1;
        runBlank = blank;
        if (run > kLongestRun) return true;
    }
    return false;
}

std::string EncodeWords(std::string_view text, std::string_view charset)
{
    const std::string open = "=?" + std::string(charset) + "?q?";
    // The frame is the opening plus "?="; for "utf-8" that is 10 + 2 = 12, leaving 56 of 68
    // characters. A charset too long leaves room 0, so each character gets its own word.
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
        // A word closes only when it is nonempty, so a character whose escapes exceed room still
        // goes out alone in one over-long word.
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

bool DecodeEncodedWords(std::string_view text, std::string& out, std::string& problem)
{
    out.clear();
    std::string plain;          // text outside encoded words, checked as UTF-8 when it ends
    std::string pendingSpace;   // white space after an encoded word, dropped if another follows
    bool afterWord = false;
    const auto flushPlain = [&]() {
        if (!IsUtf8(plain)) {
            problem = "8-bit text that is not UTF-8: " + QuotedText(plain);
            return false;
        }
        out += plain;
        plain.clear();
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        EncodedWord word;
        // Text that looks like an encoded word but fails ReadEncodedWord or WordBytes falls
        // through and is kept as plain characters.
        if (ReadEncodedWord(text.substr(i), word)) {
            std::string bytes;
            std::string decoded;
            if (WordBytes(word, bytes)) {
                if (!ToUtf8(word.charset, bytes, decoded)) {
                    problem = "an encoded word in charset " + QuotedText(word.charset)
                              + " cannot be read (UTF-8, US-ASCII and ISO-8859-1 can)";
                    return false;
                }
                if (!flushPlain())
                    return false;
                if (!afterWord)
                    out += pendingSpace;
                // White space held since the previous word is dropped: "=?utf-8?q?a?=
                // =?utf-8?q?b?=" gives "ab".
                pendingSpace.clear();
                out += decoded;
                afterWord = true;
                i += word.length;
                continue;
            }
        }
        // Blanks and line breaks after an encoded word are held back, since another word may
        // follow and remove them.
        if (IsBlankOrLineBreak(text[i]) && afterWord) {
            pendingSpace += text[i++];
            continue;
        }
        // Any other character ends that chance, so the held white space goes back into the plain
        // text.
        plain += pendingSpace;
        pendingSpace.clear();
        afterWord = false;
        plain += text[i++];
    }
    // White space after a final encoded word is kept, and the remaining plain text is checked as
    // UTF-8.
    plain += pendingSpace;
    return flushPlain();
}
