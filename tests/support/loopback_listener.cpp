/*
 * Binds a loopback listener and learns its port. In Full mode it also connects one socket that is
 * never accepted, taking the queue's only slot. Open mode returns early and leaves m_waiting at
 * -1. ConnectionPending and Accept both poll the listener, the first without waiting.
 */
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillo::test {

LoopbackListener::LoopbackListener(Queue queue, bool ipv6, std::uint16_t port)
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
        || ::listen(m_listener, queue == Queue::Full ? 0 : 4) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("loopback listener: cannot listen on loopback");
    }
    // After getsockname, address holds the bound port, which is the kernel's choice when port was
    // 0.
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (queue == Queue::Open)
        return;
    m_waiting = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_waiting < 0 || ::connect(m_waiting, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        if (m_waiting >= 0)
            ::close(m_waiting);
        ::close(m_listener);
        throw std::runtime_error("loopback listener: cannot fill the queue");
    }
}

LoopbackListener::~LoopbackListener()
{
    // Only Full mode opens m_waiting.
    if (m_waiting >= 0)
        ::close(m_waiting);
    ::close(m_listener);
}

bool LoopbackListener::ConnectionPending() const
{
    pollfd p{m_listener, POLLIN, 0};
    // A zero timeout returns at once; the listener is readable when a completed connection is
    // queued.
    return ::poll(&p, 1, 0) > 0;
}

int LoopbackListener::Accept(int waitMilliseconds) const
{
    pollfd p{m_listener, POLLIN, 0};
    // -1 on timeout or poll error, and a -1 from accept4 passes through too. The caller owns the
    // returned descriptor.
    if (::poll(&p, 1, waitMilliseconds) <= 0)
        return -1;
    return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
}

std::uint16_t ClosedPort(bool ipv6)
{
    // Port 0 lets the kernel choose an unused port; the listener closes on return, leaving nothing
    // listening there.
    const LoopbackListener gone(LoopbackListener::Queue::Open, ipv6);
    return gone.Port();
}

}  // namespace quillo::test
