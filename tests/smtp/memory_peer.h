#pragma once
// An SMTP server in memory, as the transport under a connection in place of a TCP connection:
// it plays a script of the scripted peer's steps as the client writes and reads, with no thread
// and no port. What a step waits for is what the client has written; each Send arrives as a read
// of its own; a Pause is silence for its length, and a script that has run out, or waits for the
// client, is silence for good. It has no TLS. For protocol cases that need no real socket: what
// a real connection does (the socket's waits, TLS, descriptors) stays with the scripted peer on
// loopback.
#include "smtp/transport.h"
#include "tests/support/scripted_peer.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quillo::test {

class MemoryPeer final : public CTransport {
public:
    explicit MemoryPeer(std::vector<ScriptedPeer::Step> script);

    // Every byte the client has sent.
    const std::string& Received() const { return m_received; }
    // The lines the ReadLine and ReadUntil steps took, in order.
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool Connected() const { return m_connected; }
    // Whether the client has closed the connection: in memory nothing is still in flight, so
    // there is nothing to wait for.
    bool WaitUntilClientCloses() const { return m_clientClosed; }
    // The port a session names for it: a connection in memory reaches it on any.
    int Port() const { return 25; }
    // Whether every step ran.
    bool ScriptCompleted() const { return m_next == m_script.size() && m_pauseEnds == std::nullopt; }

    bool Connect(const char* host, int port, const char* localAddress, SessionFailure& failure) override;
    bool Write(const char* data, std::size_t length, SessionFailure& failure) override;
    bool IsSecured() const override { return false; }
    void Cancel() override { m_cancelled = true; }
    bool IsCancelled() const override { return m_cancelled; }
    SOCKET Handle() const override { return INVALID_SOCKET; }

protected:
    int ReadSome(char* buffer, int capacity, SessionFailure& failure) override;
    bool Poll(bool& readable, DWORD waitMilliseconds, SessionFailure& failure) override;
    void Disconnect() override;

private:
    using Clock = std::chrono::steady_clock;

    // Runs the script as far as it can go now: until a step waits for the client or a pause.
    void Advance();
    // What ends a read that finds nothing to deliver: a failure of the connection, or none.
    bool Broken(SessionFailure& failure) const;

    std::vector<ScriptedPeer::Step> m_script;
    std::size_t m_next = 0;                  // the step to run next
    std::optional<Clock::time_point> m_pauseEnds;
    std::deque<std::string> m_deliveries;    // what the server has sent and the client not read
    std::string m_received;
    std::size_t m_consumed = 0;              // how much of it the steps have taken
    std::vector<std::string> m_lines;
    bool m_connected = false;
    bool m_clientClosed = false;
    bool m_serverClosed = false;
    bool m_reset = false;
    bool m_cancelled = false;
};

}  // namespace quillo::test
