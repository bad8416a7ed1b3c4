#pragma once
// The text and subject of the one message quillo-send sends: read from standard input within a
// bound, and checked before anything goes out.
#include <cstddef>
#include <string>

// Standard input, or a mail piped to -t, is read up to this much; more is refused.
inline constexpr std::size_t kMaxInputBytes = 1024 * 1024;

// Reads everything from fd. False with a one-line problem when it holds more than
// kMaxInputBytes or a read fails.
bool ReadAllInput(int fd, std::string& bytes, std::string& problem);

// The text without the line ends at its end (the one that echo adds, and any blank lines after
// the last line of text).
std::string WithoutTrailingLineEnds(std::string text);

// False with a one-line problem when the text or the subject is not UTF-8, or the text has more
// than maxLength characters as CountCharacters counts them (0: no limit).
bool CheckMessage(const std::string& subject, const std::string& text, std::size_t maxLength, std::string& problem);
