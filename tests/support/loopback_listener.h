#pragma once
// A listener on loopback: a port the test holds while it lives. Open, every connect to it is made
// and waits in its queue until it is accepted, so that the test can also see whether anything
// connected. Full, one connection fills its queue and the kernel drops the SYN of every further
// one: a connect neither succeeds nor fails until the client's own time-out, as with a server
// behind a firewall that drops packets.
#include <cstdint>

namespace quillo::test {

class LoopbackListener {
public:
    enum class Queue { Open, Full };

    // On 127.0.0.1, or ::1 for IPv6; port 0 picks a free one. Throws std::runtime_error when it
    // cannot listen or fill its queue.
    explicit LoopbackListener(Queue queue = Queue::Open, bool ipv6 = false, std::uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return m_port; }
    // Whether a connection waits to be accepted (an open queue).
    bool ConnectionPending() const;
    // The next connection, or -1 when none comes within waitMilliseconds.
    int Accept(int waitMilliseconds) const;

private:
    int m_listener = -1;
    int m_waiting = -1;  // the connection that fills a full queue
    std::uint16_t m_port = 0;
};

// A loopback port where nothing listens: one a listener held and gave up.
std::uint16_t ClosedPort(bool ipv6 = false);

}  // namespace quillo::test
