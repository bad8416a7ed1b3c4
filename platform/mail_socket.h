#pragma once
// The mail library's socket: a stream socket (IPv4 or IPv6) that turns each platform call into
// true or false and reports why through the thread's last error, as the platform's own calls do.
// It knows nothing of SMTP, so it lives with them. It does no buffering and no retrying; every
// wait it makes is bounded, and any of them can be ended at once from another thread with Cancel.
#include "platform/sockets.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

class CMailSocket {
public:
    // How long one connect attempt may take before the next address is tried alone.
    static constexpr DWORD kDefaultConnectTimeout = 30000;
    // Happy Eyeballs (RFC 8305 5): the next address is tried this long after the previous
    // attempt started, while that one may still answer first.
    static constexpr DWORD kAttemptDelay = 250;
    // The longest a send may go without progress (a server that stops reading).
    static constexpr DWORD kDefaultSendTimeout = 60000;

    CMailSocket() = default;
    ~CMailSocket();
    CMailSocket(const CMailSocket&) = delete;
    CMailSocket& operator=(const CMailSocket&) = delete;

    // Creates a socket, closing one that was held before.
    bool CreateStream();
    // Connects to host:port. The host may be a name, a dotted address or an IPv6 literal, bare
    // or in brackets; its addresses of both families are tried as Happy Eyeballs tries them, and
    // the first connection made replaces the socket held (of whatever family). When localAddress
    // is given and not empty, each attempt is bound to it first and only server addresses of its
    // family are tried (none: 10047). A name that cannot be resolved fails with 10022 before any
    // connect, and LastLookupFailure says why. A failed connect leaves the socket held as it was;
    // its holder closes it.
    bool ConnectTo(const char* host, int port, const char* localAddress);
    // Why the last ConnectTo found no address to connect to or from: the fault of the look-up
    // that failed, and whether it was the local address's. No fault when the look-ups succeeded.
    struct LookupFailure {
        wsock::LookupFault fault = wsock::LookupFault::None;
        bool localAddress = false;
    };
    const LookupFailure& LastLookupFailure() const { return m_lookupFailure; }
    // Sends the whole run; false when the platform reports a failure or the send made no
    // progress for the send time-out (10060).
    bool SendBytes(const char* data, std::size_t length);
    // One receive: the count, 0 when the peer has closed, SOCKET_ERROR on failure.
    int ReceiveBytes(char* buffer, int capacity);
    void Close();
    // Whether data or the peer's close is waiting, after at most waitMilliseconds.
    bool PollReadable(bool& readable, DWORD waitMilliseconds = 0);

    // Thread-safe. Shuts the connection (and every connect attempt) down, which ends any wait
    // on it at once, and makes every later operation fail with WSAEINTR (10004), the error of
    // a cancelled blocking call. A cancelled socket stays cancelled; Close still releases it.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }

    DWORD GetConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(DWORD milliseconds) { m_connectTimeout = milliseconds; }
    DWORD GetSendTimeout() const { return m_sendTimeout; }
    void SetSendTimeout(DWORD milliseconds) { m_sendTimeout = milliseconds; }

    SOCKET Handle() const { return m_socket; }

private:
    // Sockets that Cancel must reach: the one held and the connect attempts in flight. A socket
    // is listed before any wait on it and taken off the list before it is closed, so Cancel
    // never touches a number the system has given to something else.
    SOCKET OpenListed(int family);
    void CloseListed(SOCKET s);
    // Fails with WSAEINTR when cancelled.
    bool Usable() const;
    bool ConnectFirst(const std::vector<wsock::SocketAddress>& servers,
                      const std::vector<wsock::SocketAddress>& locals, SOCKET& connected);

    SOCKET m_socket = INVALID_SOCKET;
    // The connection was made and reset before the connect was seen to finish: asking how the
    // connect went took the reset's error, so the first read reports it in its place.
    bool m_resetWhenMade = false;
    LookupFailure m_lookupFailure;
    DWORD m_connectTimeout = kDefaultConnectTimeout;
    DWORD m_sendTimeout = kDefaultSendTimeout;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_listMutex;
    std::vector<SOCKET> m_listed;
};
