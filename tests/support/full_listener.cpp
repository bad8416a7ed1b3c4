/*
 * Opens a loopback listening socket with a backlog of 0 and connects one socket of its own to it,
 * never accepting it, so that connection takes the queue. The constructor closes whatever it
 * opened before it throws. The destructor closes the waiting connection and then the listener.
 */
#include "tests/support/full_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace quillo::test {

FullListener::FullListener(bool ipv6, std::uint16_t port)
{
    sockaddr_storage address{};
    socklen_t size;
    if (ipv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        v6->sin6_port = htons(port);
        size = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v4->sin_port = htons(port);
        size = sizeof(sockaddr_in);
    }
    const int family = ipv6 ? AF_INET6 : AF_INET;
    m_listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A backlog of 0 leaves room for one connection in the queue.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("full listener: cannot listen on loopback");
    }
    // getsockname overwrote address with the bound one, which gives the kernel's pick when port
    // was 0; the same address serves the connect below.
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    m_waiting = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes this connect without any accept, so the connection stays in the queue.
    if (m_waiting < 0 || ::connect(m_waiting, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        if (m_waiting >= 0)
            ::close(m_waiting);
        ::close(m_listener);
        throw std::runtime_error("full listener: cannot fill the queue");
    }
}

FullListener::~FullListener()
{
    ::close(m_waiting);
    ::close(m_listener);
}

}  // namespace quillo::test
