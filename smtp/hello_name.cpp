/*
 * Chooses the name sent in HELO or EHLO. HelloNameFor tries the host name first, then the
 * canonical name the resolver gives for it, and takes the first one that IsFullyQualified accepts.
 * Failing both, it asks the socket for its local address and turns that into a bracketed literal
 * with AddressLiteral. It falls back to "localhost" only when that also gives nothing.
 */
#include "smtp/hello_name.h"

#include "platform/text/ascii_text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

bool IsFullyQualified(std::string_view name)
{
    // 253 is the longest domain name in text form, and a name without a dot has a single label.
    if (name.size() > 253 || name.find('.') == std::string_view::npos)
        return false;
    const std::string lower = LowerAscii(name);
    // The test is in lower case, so "LOCALHOST.lan" is refused as well.
    if (lower == "localhost.localdomain" || lower.rfind("localhost.", 0) == 0)
        return false;
    std::size_t start = 0;
    for (;;) {
        // The label ends at the next dot or at the end of the name: for "mail.example" the labels
        // are "mail" (0 to 4), then "example" (5 to 12).
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, end - start);
        // An empty label, as from "a..b" or a trailing dot, fails here, as does one of more than
        // 63 characters or one that begins or ends with a hyphen.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](unsigned char c) { return std::isalnum(c) || c == '-'; }))
            return false;
        if (end == name.size())
            return true;
        start = end + 1;
    }
}

std::string AddressLiteral(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr)
            return std::string("[") + text + "]";
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        // An IPv4-mapped address is shown as a plain IPv4 literal, and its last four bytes, from
        // offset 12, are that IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)
            && ::inet_ntop(AF_INET, v6->sin6_addr.s6_addr + 12, text, sizeof text) != nullptr)
            return std::string("[") + text + "]";  // an IPv4 peer on a dual-stack socket
        if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) != nullptr)
            return std::string("[IPv6:") + text + "]";
    }
    return {};
}

std::string HelloNameFor(int connectedSocket)
{
    char host[256] = {};
    // Passing one byte less than the zeroed buffer keeps host terminated even when the name is cut
    // short.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
        if (IsFullyQualified(host))
            return host;
        // The canonical name comes from the host's own tables (or its resolver) for its own name.
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &found) == 0) {
            // ai_canonname may be null, which becomes an empty name that IsFullyQualified refuses;
            // the name is copied before freeaddrinfo releases the list.
            const std::string canonical = found->ai_canonname != nullptr ? found->ai_canonname : "";
            ::freeaddrinfo(found);
            if (IsFullyQualified(canonical))
                return canonical;
        }
    }
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    // On a host with several addresses, this is the address this connection leaves from.
    if (::getsockname(connectedSocket, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
        std::string literal = AddressLiteral(reinterpret_cast<const sockaddr*>(&local));
        if (!literal.empty())
            return literal;
    }
    return "localhost";
}
