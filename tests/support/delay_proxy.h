#pragma once
// A wide-area link on loopback for the lifetime of this object (tests/support/delay_proxy.py): a
// TCP proxy that holds every chunk half a round trip each way, passing the bytes on unchanged (TLS
// too), and counts each connection's client flights: the bursts the client writes between two
// waits for the server, however many writes each took.
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

class DelayProxy {
public:
    // One connection that ended.
    struct Link {
        std::uint16_t port = 0;           // the proxy's port it came in on
        std::vector<std::size_t> flights; // the bytes of each client flight, in order
        std::size_t answered = 0;         // the flights the server answered: the round trips waited for
    };

    // Listens on localhost, one port for each target port on 127.0.0.1, in that order.
    // Throws std::runtime_error when the proxy does not start.
    explicit DelayProxy(const std::vector<std::uint16_t>& targets,
                        std::chrono::milliseconds roundTrip = std::chrono::milliseconds(50));
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // The port that leads to the n-th target.
    std::uint16_t Port(std::size_t n) const { return m_ports.at(n); }
    // The connections that ended so far, in the order they ended.
    std::vector<Link> Links() const;
    bool WaitForLinks(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    TempFolder m_folder{"quillo-proxy"};
    std::unique_ptr<ChildProcess> m_proxy;
    std::vector<std::uint16_t> m_ports;
};

}  // namespace quillo::test
