/*
 * A background thread accepts one loopback client, polling in 20 ms slices so the stop flag is
 * seen, and then plays the steps in order. Every byte received is appended to m_received under the
 * mutex, and each read step takes its share by advancing m_consumed, so data that arrives early
 * waits for the step that wants it. After the script the thread keeps reading until the client
 * closes or the peer is stopped, then sets m_finished and wakes WaitUntilClientCloses.
 */
#include "tests/support/scripted_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quillo::test {
namespace {

constexpr int kSliceMs = 20;

bool WaitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

std::vector<ScriptedPeer::Step> ScriptedPeer::Answer(std::string reply)
{
    // For example, Answer("250 OK\r\n") gives a ReadLine step followed by a Send of that reply.
    return {ReadLine(), Send(std::move(reply))};
}

ScriptedPeer::ScriptedPeer(std::vector<Step> script, std::chrono::milliseconds stepTimeout)
    : m_script(std::move(script)), m_stepTimeout(stepTimeout)
{
    m_thread = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer()
{
    // Run checks this flag in every slice of accepting, reading and pausing, so the join ends soon
    // after, even mid-script.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::string ScriptedPeer::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::string> ScriptedPeer::Lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool ScriptedPeer::WaitUntilClientCloses(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // m_finished is set only when Run ends, so this waits out the whole thread; the result is
    // whether the client closed, not whether the wait ran out.
    m_done.wait_for(lock, timeout, [this] { return m_finished.load(); });
    return m_clientClosed.load();
}

bool ScriptedPeer::ReadMore(int fd, std::chrono::steady_clock::time_point deadline)
{
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
        if (!WaitReadable(fd, kSliceMs))
            continue;
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // An interrupted recv is retried. A return of 0 (end of stream) or any other error marks
        // the client as closed.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_clientClosed = true;
            return false;
        }
        std::lock_guard lock(m_mutex);
        m_received.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

bool ScriptedPeer::FillUntil(int fd, std::size_t wanted, const std::string* marker, std::string& out)
{
    // The deadline is fixed once, so it covers the whole step however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + m_stepTimeout;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            std::string_view pending(m_received);
            pending.remove_prefix(m_consumed);
            std::size_t take = 0;
            if (marker != nullptr) {
                std::size_t found = pending.find(*marker);
                if (found != std::string_view::npos)
                    take = found + marker->size();
            } else if (pending.size() >= wanted) {
                take = wanted;
            }
            // A ReadBytes of 0 succeeds at once with nothing taken; otherwise only a found marker
            // or enough bytes ends the wait. Example: with "EHLO x\r\nMAIL" pending, a ReadLine
            // takes the 8 bytes up to the LF and leaves "MAIL" for the next step.
            if (take != 0 || (marker == nullptr && wanted == 0)) {
                out.assign(pending.substr(0, take));
                m_consumed += take;
                return true;
            }
        }
        if (!ReadMore(fd, deadline))
            return false;
    }
}

void ScriptedPeer::Run()
{
    int fd = -1;
    // Accept waits at most one slice, so a peer destroyed before any client connects still stops.
    while (!m_stop && fd < 0)
        fd = m_listener.Accept(kSliceMs);
    if (fd >= 0) {
        m_accepted = true;
        bool ok = true;
        bool open = true;
        for (const Step& step : m_script) {
            if (!ok || !open || m_stop)
                break;
            switch (step.kind) {
            case Step::Kind::Send: {
                std::size_t sent = 0;
                while (sent < step.bytes.size()) {
                    // MSG_NOSIGNAL turns a send to a closed client into an error instead of a
                    // SIGPIPE for the test process.
                    ssize_t n = ::send(fd, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0) {
                        ok = false;
                        break;
                    }
                    sent += static_cast<std::size_t>(n);
                }
                break;
            }
            case Step::Kind::ReadLine:
            case Step::Kind::ReadUntil:
            case Step::Kind::ReadBytes: {
                static const std::string lineEnd = "\n";
                std::string got;
                const std::string* marker = step.kind == Step::Kind::ReadLine    ? &lineEnd
                                            : step.kind == Step::Kind::ReadUntil ? &step.bytes
                                                                                 : nullptr;
                ok = FillUntil(fd, step.count, marker, got);
                // ReadLine and ReadUntil record what they took in m_lines; ReadBytes does not.
                if (ok && marker != nullptr) {
                    std::lock_guard lock(m_mutex);
                    m_lines.push_back(got);
                }
                break;
            }
            case Step::Kind::Pause: {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.milliseconds);
                while (!m_stop && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSliceMs, step.milliseconds)));
                break;
            }
            case Step::Kind::Close:
                ::shutdown(fd, SHUT_WR);
                break;
            case Step::Kind::Reset: {
                // A zero linger time makes close drop the connection with a reset instead of an
                // orderly end.
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                ::close(fd);
                open = false;
                m_clientClosed = true;  // nothing more can arrive
                break;
            }
            }
        }
        // ok is false after a failed send, or after a read step that timed out or saw the client
        // close; the loop above stopped at that step.
        m_completed = ok;
        // Keep recording until the client goes away, so that tests see all it sent.
        if (open) {
            const auto forever = std::chrono::steady_clock::time_point::max();
            // This runs whatever the script's outcome, with no deadline, until the client closes
            // or m_stop is set.
            while (!m_stop && ReadMore(fd, forever)) {
            }
            ::close(fd);
        }
    }
    {
        // Because m_finished is set under the mutex, a waiter that has just checked it cannot miss
        // the notification.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
}

}  // namespace quillo::test
