#include "send/message_text.h"

#include "app/core/utf8_text.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool ReadAllInput(int fd, std::string& bytes, std::string& problem)
{
    bytes.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxInputBytes) {
            problem = "standard input holds more than " + std::to_string(kMaxInputBytes / 1024) + " KiB";
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string WithoutTrailingLineEnds(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::size_t CountCharacters(const std::string& text)
{
    std::size_t count = 0;
    std::size_t i = 0;
    char32_t c = 0;
    while (i < text.size()) {
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        NextUtf8Character(text, i, c);
        if (!crlf)
            ++count;
    }
    return count;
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
    const std::size_t length = CountCharacters(text);
    if (maxLength != 0 && length > maxLength) {
        problem = "the message has " + std::to_string(length) + " characters, more than " + std::to_string(maxLength)
                  + " (--max-length)";
        return false;
    }
    return true;
}
