/*
 * Implements the TCP transport. Connect opens a plain socket. Write, ReadSome and Poll go through
 * the TLS channel once Handshake has installed one, and straight to the socket before that.
 * Disconnect closes TLS before the socket. Each socket error becomes a SessionFailure at once
 * through SocketFault, which reads the thread's last error and whether the socket was cancelled.
 */
#include "smtp/network_transport.h"

CNetworkTransport::CNetworkTransport() = default;

CNetworkTransport::~CNetworkTransport() = default;

SessionFailure CNetworkTransport::SocketFault() const { return SocketFailure(GetLastError(), m_socket.IsCancelled()); }

bool CNetworkTransport::Connect(const char* host, int port, const char* localAddress, SessionFailure& failure)
{
    Close();
    if (m_socket.CreateStream() && m_socket.ConnectTo(host, port, localAddress))
        return true;
    // The failure is taken before the socket is closed, while the thread's last error still
    // belongs to the failed connect.
    failure = SocketFault();
    const CMailSocket::LookupFailure lookup = m_socket.LastLookupFailure();
    m_socket.Close();  // nothing stays open after a failed connect
    // A cancelled connect keeps the Cancelled cause, which the lookup details would otherwise
    // overwrite.
    if (failure.cause == FailureCause::Cancelled)
        return false;
    // Every name that gave no address is reported as 10022; the cause tells a name that does not
    // exist from a name service that did not answer.
    if (lookup.localAddress) {
        // Here the local address could not be resolved, so the options themselves are wrong, and
        // the detail names that address.
        failure.cause = FailureCause::InvalidOptions;
        failure.detail = std::string("the local address ") + localAddress + " cannot be used";
    } else if (lookup.fault == wsock::LookupFault::NotFound) {
        failure.cause = FailureCause::HostNotFound;
    } else if (lookup.fault == wsock::LookupFault::Unavailable) {
        failure.cause = FailureCause::NameServiceFailed;
    }
    return false;
}

bool CNetworkTransport::Write(const char* data, std::size_t length, SessionFailure& failure)
{
    bool sent;
    if (m_tls != nullptr) {
        sent = m_tls->Send(data, length, failure);
    } else {
        sent = m_socket.SendBytes(data, length);
        if (!sent)
            failure = SocketFault();
    }
    // Only a time-out gets the wait attached, from the socket's send time-out, for TLS sends as
    // well, so that the report can say how long the server took nothing.
    if (!sent && failure.cause == FailureCause::TimedOut)
        failure.wait = {WaitKind::Send, m_socket.GetSendTimeout()};
    return sent;
}

int CNetworkTransport::ReadSome(char* buffer, int capacity, SessionFailure& failure)
{
    if (m_tls != nullptr)
        return m_tls->Receive(buffer, capacity, failure);
    const int count = m_socket.ReceiveBytes(buffer, capacity);
    // A count of 0 means the peer closed and is passed back as it is; only a negative count reads
    // the last error.
    if (count < 0)
        failure = SocketFault();
    return count;
}

bool CNetworkTransport::Poll(bool& readable, DWORD waitMilliseconds, SessionFailure& failure)
{
    // TLS may hold decrypted bytes that the socket will never signal again, so they count as
    // readable without any wait.
    if (m_tls != nullptr && m_tls->HasBufferedData()) {
        readable = true;
        return true;
    }
    if (m_socket.PollReadable(readable, waitMilliseconds))
        return true;
    failure = SocketFault();
    return false;
}

bool CNetworkTransport::Handshake(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout,
                                  SessionFailure& failure)
{
    // The channel is kept only after a successful handshake, so a failed one leaves m_tls null and
    // IsSecured false.
    auto channel = std::make_unique<CTlsChannel>(m_socket);
    if (!channel->Handshake(policy, silenceTimeout, wholeTimeout, failure))
        return false;
    m_tls = std::move(channel);
    return true;
}

void CNetworkTransport::Disconnect()
{
    // The TLS channel is closed before the socket it runs over.
    if (m_tls != nullptr)
        m_tls->Close();
    m_tls.reset();
    m_socket.Close();
}
