/*
 * Scans header text left to right, turning each RFC 2047 encoded word into UTF-8 and passing
 * everything else through. ReadEncodedWord recognises a word at the current position, WordBytes
 * turns its q or b text into raw bytes, and ToUtf8 converts those bytes from the word's charset.
 * Plain runs are collected and checked as UTF-8 only when an encoded word or the end of the text
 * interrupts them. White space after an encoded word is held back, so that it can be dropped when
 * another word follows directly.
 */
#include "send/encoded_words.h"

#include "platform/text/ascii_text.h"
#include "platform/text/utf8_text.h"
#include "send/charset_text.h"
#include "send/transfer_decoding.h"

namespace {

// A word longer than this is no encoded word (RFC 2047 allows 75; real writers stay well below).
constexpr std::size_t kMaxWordLength = 1024;

struct EncodedWord {
    std::string_view charset;
    // Stored in lower case, so that callers compare only with 'q' and 'b'.
    char encoding = 0;  // 'q' or 'b'
    std::string_view text;
    std::size_t length = 0;  // of the whole word, "=?" to "?="
};

// Visible ASCII other than the especials, '?', '=' and '.'; ReadEncodedWord admits '.' separately,
// for charset names.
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
    // The bound keeps a long run of token bytes from being scanned past kMaxWordLength.
    while (at < text.size() && at < kMaxWordLength && (IsTokenChar(text[at]) || text[at] == '.'))
        ++at;
    // Needs a non-empty charset, then "?X?" with a single encoding letter. For "=?utf-8?q?a?=", at
    // is 7, the letter is at 8 and the text starts at 10.
    if (at == 2 || at + 2 >= text.size() || text[at] != '?' || text[at + 2] != '?')
        return false;
    word.charset = text.substr(2, at - 2);
    const char encoding = text[at + 1];
    if (encoding != 'q' && encoding != 'Q' && encoding != 'b' && encoding != 'B')
        return false;
    // OR-ing with 0x20 lowers 'Q' and 'B' to 'q' and 'b'.
    word.encoding = static_cast<char>(encoding | 0x20);
    const std::size_t start = at + 3;
    const std::size_t end = text.find("?=", start);
    // end is counted from the "=?", so this bounds the whole word; an empty encoded text is still
    // accepted.
    if (end == std::string_view::npos || end > kMaxWordLength)
        return false;
    word.text = text.substr(start, end - start);
    // A blank, control or 8-bit byte inside means this is not an encoded word, and the caller
    // keeps the bytes as plain text.
    for (const char c : word.text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F)
            return false;
    }
    // This counts through the closing "?=", so the caller skips the whole word; for
    // "=?utf-8?q?a?=" it is 13.
    word.length = end + 2;
    return true;
}

// The bytes an encoded word carries; false when its text is not valid in its encoding.
bool WordBytes(const EncodedWord& word, std::string& bytes)
{
    if (word.encoding == 'b')
        return DecodeBase64(word.text, bytes);
    bytes.clear();
    for (std::size_t i = 0; i < word.text.size(); ++i) {
        const char c = word.text[i];
        // In q text, '_' is always a space and "=XX" is one byte in hex, so "caf=C3=A9" gives the
        // bytes 63 61 66 C3 A9.
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=') {
            // Both hex digits must follow the '='; for "a=4", i + 2 equals the size and the word
            // is refused.
            if (i + 2 >= word.text.size())
                return false;
            const std::string hex(word.text.substr(i + 1, 2));
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return false;
            bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return true;
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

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
        // A candidate whose bytes fail to decode falls through and is copied as plain text. A
        // well-formed word in a charset ToUtf8 cannot read ends the call with a problem instead.
        if (ReadEncodedWord(text.substr(i), word)) {
            std::string bytes;
            std::string decoded;
            if (WordBytes(word, bytes)) {
                if (!ToUtf8(word.charset, bytes, decoded)) {
                    problem = "an encoded word in charset " + QuotedText(word.charset)
                              + " cannot be read (UTF-8, US-ASCII and ISO-8859-1 can)";
                    return false;
                }
                // Plain text that came before the word is checked and emitted first, which keeps
                // the output in order.
                if (!flushPlain())
                    return false;
                if (!afterWord)
                    out += pendingSpace;
                // White space held after a previous word is dropped, so "=?utf-8?q?a?=
                // =?utf-8?q?b?=" decodes to "ab".
                pendingSpace.clear();
                out += decoded;
                afterWord = true;
                i += word.length;
                continue;
            }
        }
        // Space after a word is held rather than emitted, because whether it stays depends on what
        // follows it.
        if (IsWhiteSpace(text[i]) && afterWord) {
            pendingSpace += text[i++];
            continue;
        }
        // Any other byte turns the held space back into ordinary text.
        plain += pendingSpace;
        pendingSpace.clear();
        afterWord = false;
        plain += text[i++];
    }
    // Space after the last word stays, and the final plain run is checked like the others.
    plain += pendingSpace;
    return flushPlain();
}
