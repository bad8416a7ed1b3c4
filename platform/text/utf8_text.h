#pragma once
// Reading UTF-8 text one character at a time, and counting its characters.
#include <cstddef>
#include <string_view>

// The character that starts at text[i], moving i past it. False for a byte that starts no valid
// sequence (a stray continuation byte, a cut-off or overlong sequence, a surrogate, a value past
// U+10FFFF): i then moves past that one byte and c is U+FFFD.
bool NextUtf8Character(std::string_view text, std::size_t& i, char32_t& c);

// Whether the whole text is valid UTF-8.
bool IsUtf8(std::string_view text);

// The characters of a message as its writer counts them, the one count that every limit on a
// message's length uses: one per Unicode character (a combining mark is one of its own, as a
// phone counts it), and one per line end, LF or CR LF alike (a text pasted with CR LF is no
// longer than the same text typed). A byte that starts no valid sequence counts as one.
std::size_t CountCharacters(std::string_view text);
