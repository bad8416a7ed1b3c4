/*
 * Cuts server reply text into what a report can show: the last stored line, a printable and
 * shortened line, and the enhanced status code that follows the reply code. Each numeric field of
 * that code is read by Digits, at most three digits long.
 */
#include "smtp/reply_text.h"

#include <cctype>

namespace {

constexpr std::size_t kMostShown = 512;

// Up to three digits at the start of text, as the number of digits taken (0 when none).
std::size_t Digits(std::string_view text)
{
    std::size_t count = 0;
    while (count < text.size() && count < 3 && std::isdigit(static_cast<unsigned char>(text[count])))
        ++count;
    return count;
}

}  // namespace

std::string_view LastLineOf(std::string_view reply)
{
    const std::size_t end = reply.rfind("\r\n");
    // For "250-a\r\n250 b" this gives "250 b"; a reply without CR LF is its own last line.
    return end == std::string_view::npos ? reply : reply.substr(end + 2);
}

std::string PrintableLine(std::string_view text)
{
    const std::size_t end = text.find("\r\n");
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kMostShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        shown += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (text.size() > kMostShown)
        shown += "...";
    return shown;
}

std::string EnhancedStatusOf(std::string_view line, std::int32_t replyCode)
{
    // "535 5.7.8 text" or "535-5.7.8 text"
    if (line.size() < 4 || Digits(line) != 3 || (line[3] != ' ' && line[3] != '-'))
        return {};
    std::string_view rest = line.substr(4);
    // The class digit must be 2, 4 or 5 and must match the reply's hundreds: code 535 with "5.7.8"
    // passes, but 535 with "4.7.8" is refused.
    if (rest.empty() || (rest[0] != '2' && rest[0] != '4' && rest[0] != '5')
        || rest[0] - '0' != replyCode / 100 || rest.size() < 2 || rest[1] != '.')
        return {};
    std::size_t at = 2;
    // For "5.7.8 text", at starts at 2. The first part takes "7" and its dot, leaving at at 4, and
    // the second part takes "8", leaving at at 5, so the result is "5.7.8".
    for (int part = 0; part < 2; ++part) {
        const std::size_t count = Digits(rest.substr(at));
        if (count == 0)
            return {};
        at += count;
        if (part == 0) {
            if (at >= rest.size() || rest[at] != '.')
                return {};
            ++at;
        }
    }
    // The code must end the line or be followed by a space.
    if (at < rest.size() && rest[at] != ' ')
        return {};
    return std::string(rest.substr(0, at));
}
