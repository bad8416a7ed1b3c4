/*
 * Builds the two halves of a Message-ID: a unique left part, and a right part taken from the
 * sender's address only when it has a strict host-name or bracketed-literal shape, else
 * "localhost".
 */
#include "mime/message_id.h"

#include "platform/uuid.h"

#include <atomic>
#include <chrono>
#include <unistd.h>

namespace {

// The longest a domain name can be; the field then stays well within a header line.
constexpr std::size_t kMaxDomainLength = 253;

bool IsDomainName(std::string_view text)
{
    // Empty, over-long, dot-edged and empty-label ("a..b") text fails before the character scan.
    if (text.empty() || text.size() > kMaxDomainLength || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos)
        return false;
    for (const char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool IsAddressLiteral(std::string_view text)
{
    // At least three characters, so a bare "[]" fails.
    if (text.size() < 3 || text.size() > kMaxDomainLength || text.front() != '[' || text.back() != ']')
        return false;
    for (const char c : text.substr(1, text.size() - 2)) {
        if (c <= ' ' || c >= 0x7F || c == '[' || c == ']' || c == '\\')
            return false;
    }
    return true;
}

}  // namespace

std::string NewMessageIdLeft()
{
    std::string left = CreateUuidString();
    if (!left.empty())
        return left;
    // Atomic, so calls on different threads within the same nanosecond still get different counts.
    static std::atomic<unsigned long long> count{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + "." +
           std::to_string(::getpid()) + "." + std::to_string(++count);
}

std::string MessageIdDomain(std::string_view senderAddress)
{
    const std::size_t at = senderAddress.rfind('@');
    const std::string_view domain = at == std::string_view::npos ? std::string_view() : senderAddress.substr(at + 1);
    return IsDomainName(domain) || IsAddressLiteral(domain) ? std::string(domain) : "localhost";
}
