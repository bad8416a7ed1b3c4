#pragma once
// RFC 2047 encoded words: "Q" words for header text that cannot go out as it stands, and the
// encoded words of header text from outside read back.
#include <cstddef>
#include <string>
#include <string_view>

// An encoded word is at most this long, so that one fits on a line of 78 characters after the
// longest field name that carries them ("Reply-To: ") and inside a quoted parameter value.
inline constexpr std::size_t kMaxEncodedWordLength = 68;

// True when the text cannot go out as it stands: it holds a byte above 0x7E, a control byte
// other than tab, or "=?" (which readers would take for the start of an encoded word), or a
// word or a stretch of white space longer than 77 characters, which no fold can bring within a
// line of 78.
bool NeedsEncodedWords(std::string_view text);

// The text as encoded words "=?charset?q?...?=", separated by single spaces. Each holds whole
// characters of the charset (a UTF-8 sequence is never split; other charsets are taken byte by
// byte) and at most kMaxEncodedWordLength characters unless one character alone needs more.
// Letters, digits and "!*+-/" stand for themselves, a space is "_", every other byte "=XX", so
// the words are also fit for display names.
std::string EncodeWords(std::string_view text, std::string_view charset);

// The value unchanged when it can go out as it stands, otherwise as encoded words.
std::string QEncodeIfNeeded(const std::string& value, const std::string& charset);

// Header text from outside with every well-formed encoded word ("=?utf-8?q?caf=C3=A9?=", "Q" or
// "B") decoded to UTF-8; white space between two encoded words goes, text that only looks like
// one stays as it is. Text outside encoded words must be UTF-8. False, with a one-line problem,
// for an encoded word in a charset that is not read (see ToUtf8) or whose bytes are not valid in
// its charset, or 8-bit text that is not UTF-8.
bool DecodeEncodedWords(std::string_view text, std::string& out, std::string& problem);

// The number of bytes of the character that starts at text[at]: a whole UTF-8 sequence when
// utf8 is set and one starts there, one byte otherwise.
std::size_t CharacterLength(std::string_view text, std::size_t at, bool utf8);

// The charset as a header may name it: a name of 1 to 40 letters, digits and
// "!#$%&'+-^_`{}~" (RFC 2978) as it is; any other, which no reader would know and which could
// carry bytes a header may not, as "utf-8", the encoding of the program's own text.
std::string HeaderCharset(std::string_view charset);

// Whether a charset name is UTF-8 ("utf-8" or "utf8", any case).
bool IsUtf8Charset(std::string_view charset);
