#pragma once
// A loopback listener whose accept queue is full: one connection waits in it, never accepted,
// and the kernel drops the SYN of every further one. A connect to it neither succeeds nor fails
// until the client's own time-out, as with a server behind a firewall that drops packets.
#include <cstdint>
#include <string>

namespace quillo::test {

class FullListener {
public:
    // On 127.0.0.1, or ::1 for IPv6; port 0 picks a free one. Throws std::runtime_error when it
    // cannot listen or fill its queue.
    explicit FullListener(bool ipv6 = false, std::uint16_t port = 0);
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::uint16_t Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_waiting = -1;  // the connection that fills the queue
    std::uint16_t m_port = 0;
};

}  // namespace quillo::test
