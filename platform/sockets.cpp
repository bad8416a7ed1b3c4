#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

namespace wsock {
namespace {

int Fail()
{
    WSASetLastError(static_cast<int>(WsaErrorFromErrno(errno)));
    return SOCKET_ERROR;
}

// A name the name service does not know is not found; a name service that cannot be asked, or
// gives no answer in time, says nothing about the name, and may answer later.
LookupFault LookupFaultOf(int status)
{
    switch (status) {
    case EAI_AGAIN:
    case EAI_FAIL:
    case EAI_MEMORY:
    case EAI_SYSTEM: return LookupFault::Unavailable;
    default: return LookupFault::NotFound;
    }
}

// The longest wait poll takes is some 24 days; a longer one is that.
int WaitFor(pollfd* sockets, std::size_t count, DWORD waitMilliseconds)
{
    const int wait = waitMilliseconds > INT32_MAX ? INT32_MAX : static_cast<int>(waitMilliseconds);
    return ::poll(sockets, static_cast<nfds_t>(count), wait);
}

// Sends the whole run. Without a bound the socket blocks as it is set to; with one, each
// write is tried without blocking and a full send buffer is waited on for at most the rest
// of the silence allowed.
int SendAll(SOCKET s, const char* data, std::size_t length, int flags, std::optional<DWORD> silence)
{
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        WSASetLastError(static_cast<int>(WSAEMSGSIZE));
        return SOCKET_ERROR;
    }
    const bool bounded = silence.has_value();
    const DWORD silenceMilliseconds = silence.value_or(0);
    using Clock = std::chrono::steady_clock;
    auto lastProgress = Clock::now();
    std::size_t sent = 0;
    // A zero-length send still checks the socket, as one call of send would.
    do {
        ssize_t n = ::send(s, data + sent, length - sent, flags | MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!bounded || (errno != EAGAIN && errno != EWOULDBLOCK))
                return Fail();
            const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
            if (silent.count() >= static_cast<long long>(silenceMilliseconds)) {
                WSASetLastError(static_cast<int>(WSAETIMEDOUT));
                return SOCKET_ERROR;
            }
            pollfd p{s, POLLOUT, 0};
            if (WaitFor(&p, 1, silenceMilliseconds - static_cast<DWORD>(silent.count())) < 0 && errno != EINTR)
                return Fail();
            continue;  // writable, failed (the next send says how) or the time is up
        }
        sent += static_cast<std::size_t>(n);
        lastProgress = Clock::now();
    } while (sent < length);
    return static_cast<int>(length);
}

}  // namespace

SOCKET socket(int af, int type, int protocol)
{
    SOCKET s = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (s < 0) {
        Fail();
        return INVALID_SOCKET;
    }
    if (type == SOCK_STREAM) {
        int on = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return s;
}

int bind(SOCKET s, const sockaddr* name, int nameLength)
{
    return ::bind(s, name, static_cast<socklen_t>(nameLength)) == 0 ? 0 : Fail();
}

int connect(SOCKET s, const sockaddr* name, int nameLength)
{
    int rc;
    do {
        rc = ::connect(s, name, static_cast<socklen_t>(nameLength));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : Fail();
}

int send(SOCKET s, const char* data, std::size_t length, int flags)
{
    return SendAll(s, data, length, flags, std::nullopt);
}

int send(SOCKET s, const char* data, std::size_t length, int flags, DWORD silenceMilliseconds)
{
    return SendAll(s, data, length, flags, silenceMilliseconds);
}

int recv(SOCKET s, char* buffer, int capacity, int flags)
{
    ssize_t n;
    do {
        n = ::recv(s, buffer, capacity > 0 ? static_cast<std::size_t>(capacity) : 0, flags);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int select_readable(SOCKET s, DWORD waitMilliseconds)
{
    if (s < 0) {
        WSASetLastError(static_cast<int>(WSAENOTSOCK));
        return SOCKET_ERROR;
    }
    pollfd p{s, POLLIN, 0};
    int rc = WaitFor(&p, 1, waitMilliseconds);
    if (rc < 0)
        return errno == EINTR ? 0 : Fail();
    if (rc > 0 && (p.revents & POLLNVAL)) {
        WSASetLastError(static_cast<int>(WSAENOTSOCK));
        return SOCKET_ERROR;
    }
    // An error or hang-up counts as readable: the next receive reports it.
    return rc > 0 ? 1 : 0;
}

int closesocket(SOCKET s)
{
    if (s < 0) {
        WSASetLastError(static_cast<int>(WSAENOTSOCK));
        return SOCKET_ERROR;
    }
    return ::close(s) == 0 ? 0 : Fail();
}

int shutdown(SOCKET s, int how)
{
    return ::shutdown(s, how) == 0 ? 0 : Fail();
}

int set_blocking(SOCKET s, bool blocking)
{
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0)
        return Fail();
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return wanted == flags || ::fcntl(s, F_SETFL, wanted) == 0 ? 0 : Fail();
}

DWORD connect_error(SOCKET s)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return error == 0 ? 0 : WsaErrorFromErrno(error);
}

int poll(pollfd* sockets, std::size_t count, DWORD waitMilliseconds)
{
    const int rc = WaitFor(sockets, count, waitMilliseconds);
    if (rc < 0)
        return errno == EINTR ? 0 : Fail();
    return rc;
}

bool resolve(const char* host, std::uint16_t port, std::vector<SocketAddress>& addresses, LookupFault* fault)
{
    addresses.clear();
    if (fault != nullptr)
        *fault = LookupFault::None;
    const auto fail = [fault](LookupFault why) {
        if (fault != nullptr)
            *fault = why;
        WSASetLastError(static_cast<int>(WSAEINVAL));
        return false;
    };
    if (host == nullptr || *host == '\0')
        return fail(LookupFault::NotFound);
    std::string name(host);
    // An address literal in brackets, as in a URL or a greeting: only an address may stand there.
    const bool bracketed = name.size() >= 2 && name.front() == '[' && name.back() == ']';
    if (bracketed)
        name = name.substr(1, name.size() - 2);

    // A dotted address in any form inet_addr takes is used as it is, without a look-up.
    in_addr dotted{};
    if (!name.empty() && ::inet_aton(name.c_str(), &dotted) != 0) {
        SocketAddress one;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&one.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr = dotted;
        one.length = sizeof(sockaddr_in);
        addresses.push_back(one);
        return true;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Only what is written as an address is taken as one; names go to the resolver, and a
    // bracketed text that is no address never does.
    hints.ai_flags = AI_NUMERICSERV | (bracketed || name.find(':') != std::string::npos ? AI_NUMERICHOST : 0);
    const std::string service = std::to_string(port);
    addrinfo* found = nullptr;
    if (name.empty())
        return fail(LookupFault::NotFound);
    if (const int status = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); status != 0)
        return fail(LookupFaultOf(status));
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            || entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress one;
        std::memcpy(&one.storage, entry->ai_addr, entry->ai_addrlen);
        one.length = entry->ai_addrlen;
        addresses.push_back(one);
    }
    ::freeaddrinfo(found);
    if (addresses.empty())
        return fail(LookupFault::NotFound);
    return true;
}

in_addr_t inet_addr(const char* text)
{
    in_addr address{};
    if (text == nullptr || ::inet_aton(text, &address) == 0)
        return INADDR_NONE;
    return address.s_addr;
}

bool gethostbyname(const char* name, in_addr_t& address)
{
    if (name == nullptr || *name == '\0')
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

int gethostname(char* name, int nameLength)
{
    if (name == nullptr || nameLength <= 0) {
        WSASetLastError(static_cast<int>(WSAEFAULT));
        return SOCKET_ERROR;
    }
    if (::gethostname(name, static_cast<std::size_t>(nameLength)) != 0
        || std::memchr(name, '\0', static_cast<std::size_t>(nameLength)) == nullptr) {
        name[0] = '\0';
        WSASetLastError(static_cast<int>(WSAEFAULT));
        return SOCKET_ERROR;
    }
    return 0;
}

}  // namespace wsock
