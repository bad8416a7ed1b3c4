/*
 * Puts a buffer of put-back bytes in front of the raw stream that a derived class supplies through
 * ReadSome, Poll, Handshake and Disconnect. Read and WaitReadable serve that buffer before they
 * touch the connection. UpgradeToTls first drains whatever waits, put back or on the connection,
 * and refuses the handshake if any plain text turns up. Close disconnects and then drops the
 * buffer.
 */
#include "smtp/transport.h"

#include "smtp/reply_text.h"

#include <algorithm>
#include <cstring>

// A call serves either the put-back bytes or the connection, never both. With 10 bytes put back
// and capacity 4, it returns 4 and leaves 6 for the next call.
int CTransport::Read(char* buffer, int capacity, SessionFailure& failure)
{
    if (m_unread.empty())
        return ReadSome(buffer, capacity, failure);
    const std::size_t count = std::min(m_unread.size(), static_cast<std::size_t>(std::max(capacity, 0)));
    std::memcpy(buffer, m_unread.data(), count);
    m_unread.erase(0, count);
    return static_cast<int>(count);
}

bool CTransport::WaitReadable(bool& readable, DWORD waitMilliseconds, SessionFailure& failure)
{
    // Put-back bytes count as readable without any poll, matching Read, which returns them first.
    if (!m_unread.empty()) {
        readable = true;
        return true;
    }
    return Poll(readable, waitMilliseconds, failure);
}

// Inserting at the front makes the latest put-back bytes come out before any older ones.
void CTransport::PutBack(std::string_view bytes) { m_unread.insert(0, bytes); }

std::string CTransport::TakeUnread(std::size_t most)
{
    // A moved-from string is valid but unspecified, so the clear on the next line is what makes
    // the buffer empty.
    std::string unread = std::move(m_unread);
    m_unread.clear();
    // Nothing yet (a TLS record that holds no text, a session ticket), a close or a failure
    // carries no words: what follows finds them.
    SessionFailure ignored;
    // With most 512 and 100 bytes put back, at most 412 more are read. A buffer already past most
    // is returned whole.
    while (unread.size() < most) {
        bool readable = false;
        if (!Poll(readable, 0, ignored) || !readable)
            break;
        char more[512];
        // Each read is capped both by the 512-byte array and by the room left under most.
        const int count = ReadSome(more, static_cast<int>(std::min(sizeof more, most - unread.size())), ignored);
        // kNothingYet, a close (0) and SOCKET_ERROR all end the drain.
        if (count < 1)
            break;
        unread.append(more, static_cast<std::size_t>(count));
    }
    return unread;
}

bool CTransport::BeginTls(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout, SessionFailure& failure)
{
    return Handshake(policy, silenceTimeout, wholeTimeout, failure);
}

bool CTransport::UpgradeToTls(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout,
                              SessionFailure& failure, const std::function<void()>& handshakeBegins)
{
    // Enough to show what it was. A close is no injection: the handshake reports it.
    std::string injected = TakeUnread(512);
    if (!injected.empty()) {
        // Reset first so that no field from an earlier failure survives.
        failure = {};
        failure.cause = FailureCause::Injection;
        failure.detail = "the server sent more after its 220 to STARTTLS, in plain text: \"" + PrintableLine(injected) + "\"";
        failure.received = std::move(injected);
        return false;
    }
    // The callback runs only once the check for injected text has passed.
    if (handshakeBegins)
        handshakeBegins();
    return Handshake(policy, silenceTimeout, wholeTimeout, failure);
}

bool CTransport::Handshake(const TlsPolicy&, DWORD, DWORD, SessionFailure& failure)
{
    failure = SessionFailure::Of(FailureCause::TlsFailed, "this connection has no TLS");
    return false;
}

void CTransport::Close()
{
    // The buffer is cleared after Disconnect, so nothing read before the close is served later.
    Disconnect();
    m_unread.clear();
}
