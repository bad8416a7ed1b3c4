/*
 * Handles the message text: standard input is read up to a bound, trailing line ends are trimmed,
 * and encoding and length are checked before sending.
 */
#include "send/message_text.h"

#include "platform/regular_file.h"
#include "platform/text/utf8_text.h"

#include <cerrno>
#include <cstring>

bool ReadAllInput(int fd, std::string& bytes, std::string& problem)
{
    if (ReadToEnd(fd, kMaxInputBytes, bytes))
        return true;
    // ReadToEnd's failure is told apart by errno: EFBIG marks input past the bound, which the
    // message states in KiB (1024 KiB for kMaxInputBytes).
    if (errno == EFBIG)
        problem = "standard input holds more than " + std::to_string(kMaxInputBytes / 1024) + " KiB";
    else
        problem = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
}

std::string WithoutTrailingLineEnds(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool CheckMessage(const std::string& subject, const std::string& text, std::size_t maxLength, std::string& problem)
{
    if (!IsUtf8(subject)) {
        problem = "the subject is not UTF-8";
        return false;
    }
    if (!IsUtf8(text)) {
        problem = "the message is not UTF-8";
        return false;
    }
    // The encoding checks come first, so characters are only counted in valid UTF-8.
    const std::size_t length = CountCharacters(text);
    if (maxLength != 0 && length > maxLength) {
        problem = "the message has " + std::to_string(length) + " characters, more than " + std::to_string(maxLength)
                  + " (--max-length)";
        return false;
    }
    return true;
}
