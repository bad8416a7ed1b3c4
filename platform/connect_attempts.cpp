// Connecting to the first of a server's addresses that answers: Happy Eyeballs (RFC 8305).
// Attempts overlap: the next address is tried kAttemptDelay after the previous attempt
// started, or at once when every attempt in flight has failed; the first connection made
// wins and the others are closed. Each attempt is bounded by the connect time-out.
#include "platform/mail_socket.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The families alternate, starting with the resolver's first choice (RFC 8305 4), so a
// family that does not work on this network costs one delay, not one per address.
std::vector<wsock::SocketAddress> InterleaveFamilies(const std::vector<wsock::SocketAddress>& addresses)
{
    std::vector<wsock::SocketAddress> first, second;
    for (const wsock::SocketAddress& address : addresses)
        (address.family() == addresses.front().family() ? first : second).push_back(address);
    std::vector<wsock::SocketAddress> order;
    for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
        if (i < first.size())
            order.push_back(first[i]);
        if (i < second.size())
            order.push_back(second[i]);
    }
    return order;
}

const wsock::SocketAddress* LocalFor(const std::vector<wsock::SocketAddress>& locals, int family)
{
    const auto found = std::find_if(locals.begin(), locals.end(),
                                    [family](const wsock::SocketAddress& local) { return local.family() == family; });
    return found == locals.end() ? nullptr : &*found;
}

DWORD MillisecondsUntil(Clock::time_point when, Clock::time_point now)
{
    if (when <= now)
        return 0;
    // Rounded up, so that a wait never ends just before its moment and spins.
    return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

}  // namespace

bool CMailSocket::ConnectFirst(const std::vector<wsock::SocketAddress>& servers,
                               const std::vector<wsock::SocketAddress>& locals, SOCKET& connected)
{
    std::vector<wsock::SocketAddress> order;
    for (const wsock::SocketAddress& server : InterleaveFamilies(servers)) {
        if (locals.empty() || LocalFor(locals, server.family()) != nullptr)
            order.push_back(server);
    }
    if (order.empty()) {
        SetLastError(WSAEAFNOSUPPORT);  // the local address is of the other family
        return false;
    }

    struct Attempt {
        SOCKET socket;
        Clock::time_point deadline;
    };
    std::vector<Attempt> inFlight;
    const auto closeAll = [&] {
        for (const Attempt& attempt : inFlight)
            CloseListed(attempt.socket);
        inFlight.clear();
    };
    std::size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    DWORD lastError = WSAECONNREFUSED;

    for (;;) {
        if (!Usable()) {
            closeAll();
            return false;
        }
        Clock::time_point now = Clock::now();
        if (next < order.size() && (now >= nextStart || inFlight.empty())) {
            const wsock::SocketAddress& server = order[next++];
            nextStart = now + std::chrono::milliseconds(kAttemptDelay);
            const SOCKET s = OpenListed(server.family());
            if (s == INVALID_SOCKET) {
                lastError = GetLastError();
                continue;
            }
            const wsock::SocketAddress* local = LocalFor(locals, server.family());
            if ((local != nullptr && wsock::bind(s, local->get(), static_cast<int>(local->length)) == SOCKET_ERROR)
                || wsock::set_blocking(s, false) == SOCKET_ERROR) {
                lastError = GetLastError();
                CloseListed(s);
                continue;
            }
            if (wsock::connect(s, server.get(), static_cast<int>(server.length)) != SOCKET_ERROR) {
                connected = s;  // loopback may connect at once
                break;
            }
            const DWORD error = GetLastError();
            if (error == WSAEINPROGRESS || error == WSAEWOULDBLOCK || error == WSAEALREADY) {
                inFlight.push_back({s, now + std::chrono::milliseconds(m_connectTimeout)});
            } else {
                lastError = error;
                CloseListed(s);
                nextStart = now;
            }
            continue;
        }
        if (inFlight.empty()) {
            SetLastError(lastError);
            return false;
        }

        Clock::time_point wakeAt = inFlight.front().deadline;
        for (const Attempt& attempt : inFlight)
            wakeAt = std::min(wakeAt, attempt.deadline);
        if (next < order.size())
            wakeAt = std::min(wakeAt, nextStart);
        std::vector<pollfd> waits;
        for (const Attempt& attempt : inFlight)
            waits.push_back({attempt.socket, POLLOUT, 0});
        if (wsock::poll(waits.data(), waits.size(), MillisecondsUntil(wakeAt, now)) == SOCKET_ERROR) {
            const DWORD error = GetLastError();
            closeAll();
            SetLastError(error);
            return false;
        }

        now = Clock::now();
        std::vector<Attempt> still;
        for (std::size_t i = 0; i < inFlight.size(); ++i) {
            const Attempt& attempt = inFlight[i];
            if (connected == INVALID_SOCKET && waits[i].revents != 0) {
                // A reset can only follow a connection made: the server took it and dropped it at
                // once, which the conversation finds out, as after a blocking connect.
                const DWORD error = wsock::connect_error(attempt.socket);
                if (error == 0 || error == WSAECONNRESET) {
                    connected = attempt.socket;
                    m_resetWhenMade = error == WSAECONNRESET;
                    continue;
                }
                lastError = error;
            } else if (connected == INVALID_SOCKET && now >= attempt.deadline) {
                lastError = WSAETIMEDOUT;
            } else {
                still.push_back(attempt);
                continue;
            }
            CloseListed(attempt.socket);
            nextStart = now;  // a failed attempt makes way for the next address at once
        }
        inFlight = std::move(still);
        if (connected != INVALID_SOCKET)
            break;
    }

    closeAll();  // the attempts that lost
    if (!Usable() || wsock::set_blocking(connected, true) == SOCKET_ERROR) {
        const DWORD error = GetLastError();
        CloseListed(connected);
        connected = INVALID_SOCKET;
        SetLastError(error);
        return false;
    }
    return true;
}
