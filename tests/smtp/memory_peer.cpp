/*
 * Plays a scripted SMTP server in memory for a client that talks through the transport interface.
 * Advance is the only place the script moves: Connect, Write, ReadSome and Poll each call it, so
 * steps run whenever the client acts. Sends queue up in m_deliveries and reach the client through
 * ReadSome. Reads take from m_received, starting at m_consumed. Broken turns the state flags into
 * the failure a read or write reports.
 */
#include "tests/smtp/memory_peer.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace quillo::test {

MemoryPeer::MemoryPeer(std::vector<ScriptedPeer::Step> script) : m_script(std::move(script)) {}

void MemoryPeer::Advance()
{
    using Kind = ScriptedPeer::Step::Kind;
    // The loop stops for good once a Reset step has run.
    while (m_next < m_script.size() && !m_reset) {
        const ScriptedPeer::Step& step = m_script[m_next];
        // For example, with "EHLO me\r\nMAIL" received and nothing consumed, a ReadLine records
        // "EHLO me\r\n" and moves m_consumed to 9.
        const std::string_view pending = std::string_view(m_received).substr(m_consumed);
        switch (step.kind) {
        case Kind::Send: m_deliveries.push_back(step.bytes); break;
        case Kind::ReadLine:
        case Kind::ReadUntil: {
            const std::string marker = step.kind == Kind::ReadLine ? "\n" : step.bytes;
            const std::size_t found = pending.find(marker);
            if (found == std::string_view::npos)
                return;  // waits for the client
            m_lines.emplace_back(pending.substr(0, found + marker.size()));
            m_consumed += found + marker.size();
            break;
        }
        case Kind::ReadBytes:
            if (pending.size() < step.count)
                return;
            m_consumed += step.count;
            break;
        // The first visit fixes the end time. Later visits return until it passes, then clear it
        // so the next Pause starts fresh.
        case Kind::Pause:
            if (!m_pauseEnds)
                m_pauseEnds = Clock::now() + std::chrono::milliseconds(step.milliseconds);
            if (Clock::now() < *m_pauseEnds)
                return;
            m_pauseEnds.reset();
            break;
        case Kind::Close: m_serverClosed = true; break;
        case Kind::Reset: m_reset = true; break;
        }
        ++m_next;
    }
}

bool MemoryPeer::Broken(SessionFailure& failure) const
{
    // Checked in this order, a cancel outranks a reset, and a reset outranks a closed or
    // never-opened connection.
    if (m_cancelled)
        failure = SocketFailure(WSAEINTR, true);
    else if (m_reset)
        failure = SocketFailure(WSAECONNRESET, false);
    else if (!m_connected || m_clientClosed)
        failure = SocketFailure(WSAENOTSOCK, false);
    else
        return false;
    return true;
}

bool MemoryPeer::Connect(const char*, int, const char*, SessionFailure& failure)
{
    // A second Connect while connected is refused, so the script plays only once.
    Close();
    // One client, as the scripted peer takes one.
    if (m_cancelled || m_connected) {
        failure = SocketFailure(m_cancelled ? WSAEINTR : WSAECONNREFUSED, m_cancelled);
        return false;
    }
    m_connected = true;
    // Runs the steps up to the first wait, so a greeting Send is already queued when Connect
    // returns.
    Advance();
    return true;
}

bool MemoryPeer::Write(const char* data, std::size_t length, SessionFailure& failure)
{
    if (Broken(failure))
        return false;
    m_received.append(data, length);
    Advance();
    return true;
}

int MemoryPeer::ReadSome(char* buffer, int capacity, SessionFailure& failure)
{
    Advance();
    if (m_cancelled || !m_connected || m_clientClosed) {
        Broken(failure);
        return SOCKET_ERROR;
    }
    if (m_deliveries.empty()) {
        if (Broken(failure))
            return SOCKET_ERROR;
        // With nothing queued, a Close step turns into end of stream (0).
        return m_serverClosed ? 0 : kNothingYet;
    }
    std::string& front = m_deliveries.front();
    // A negative capacity is clamped to 0. Each read takes at most one delivery, so a Send of "220
    // ready\r\n" read with capacity 4 returns "220 " and keeps the other 7 bytes for the next
    // read.
    const std::size_t count = std::min(front.size(), static_cast<std::size_t>(std::max(capacity, 0)));
    std::memcpy(buffer, front.data(), count);
    front.erase(0, count);
    if (front.empty())
        m_deliveries.pop_front();
    return static_cast<int>(count);
}

bool MemoryPeer::Poll(bool& readable, DWORD waitMilliseconds, SessionFailure& failure)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        if (m_cancelled || !m_connected || m_clientClosed)
            return !Broken(failure);
        Advance();
        // A reset counts as readable, so the next ReadSome reports it.
        readable = !m_deliveries.empty() || m_serverClosed || m_reset;
        const Clock::time_point now = Clock::now();
        if (readable || now >= until)
            return true;
        // Silence: the rest of a pause, or all of the wait when the script waits for the client.
        std::this_thread::sleep_until(m_pauseEnds ? std::min(until, *m_pauseEnds) : until);
    }
}

void MemoryPeer::Disconnect()
{
    // Only a connected peer can be closed, so WaitUntilClientCloses stays false if Connect never
    // succeeded.
    if (m_connected)
        m_clientClosed = true;
}

}  // namespace quillo::test
