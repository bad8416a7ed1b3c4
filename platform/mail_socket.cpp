#include "platform/mail_socket.h"

#include <netinet/tcp.h>

#include <algorithm>

CMailSocket::~CMailSocket() { Close(); }

SOCKET CMailSocket::OpenListed(int family)
{
    std::lock_guard lock(m_listMutex);
    if (!Usable())
        return INVALID_SOCKET;
    const SOCKET s = wsock::socket(family, SOCK_STREAM, 0);
    if (s != INVALID_SOCKET)
        m_listed.push_back(s);
    return s;
}

void CMailSocket::CloseListed(SOCKET s)
{
    if (s == INVALID_SOCKET)
        return;
    {
        std::lock_guard lock(m_listMutex);
        m_listed.erase(std::remove(m_listed.begin(), m_listed.end(), s), m_listed.end());
    }
    wsock::closesocket(s);
}

bool CMailSocket::Usable() const
{
    if (!m_cancelled.load())
        return true;
    SetLastError(WSAEINTR);
    return false;
}

void CMailSocket::Cancel()
{
    std::lock_guard lock(m_listMutex);
    m_cancelled = true;
    for (const SOCKET s : m_listed)
        ::shutdown(s, SHUT_RDWR);
}

bool CMailSocket::CreateStream()
{
    Close();  // a socket held before would otherwise be lost, open
    m_socket = OpenListed(AF_INET);
    return m_socket != INVALID_SOCKET;
}

bool CMailSocket::ConnectTo(const char* host, int port, const char* localAddress)
{
    m_lookupFailure = {};
    if (m_socket == INVALID_SOCKET) {
        SetLastError(WSAENOTSOCK);
        return false;
    }
    if (!Usable())
        return false;
    std::vector<wsock::SocketAddress> locals;
    if (localAddress != nullptr && *localAddress != '\0'
        && !wsock::resolve(localAddress, 0, locals, &m_lookupFailure.fault)) {
        m_lookupFailure.localAddress = true;
        return false;
    }
    std::vector<wsock::SocketAddress> servers;
    if (!wsock::resolve(host, static_cast<std::uint16_t>(port & 0xFFFF), servers, &m_lookupFailure.fault))
        return false;
    SOCKET connected = INVALID_SOCKET;
    m_resetWhenMade = false;
    if (!ConnectFirst(servers, locals, connected))
        return false;
    CloseListed(m_socket);
    m_socket = connected;
    return true;
}

bool CMailSocket::SendBytes(const char* data, std::size_t length)
{
    if (!Usable())
        return false;
    if (wsock::send(m_socket, data, length, 0, m_sendTimeout) != SOCKET_ERROR)
        return true;
    Usable();  // a send ended by Cancel reports the cancel
    return false;
}

int CMailSocket::ReceiveBytes(char* buffer, int capacity)
{
    if (!Usable())
        return SOCKET_ERROR;
    const int count = wsock::recv(m_socket, buffer, capacity, 0);
    if (count < 1 && !Usable())
        return SOCKET_ERROR;  // the end of stream that Cancel made is no close by the peer
    if (count == 0 && m_resetWhenMade) {
        SetLastError(WSAECONNRESET);
        return SOCKET_ERROR;
    }
    // Acknowledge at once. A server that writes pipelined replies one at a time with Nagle's
    // algorithm on holds each next reply until the last is acknowledged, and a delayed
    // acknowledgement costs some 40 ms every time.
    if (count > 0) {
        int on = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
    return count;
}

void CMailSocket::Close()
{
    if (m_socket == INVALID_SOCKET)
        return;
    CloseListed(m_socket);
    m_socket = INVALID_SOCKET;
    m_resetWhenMade = false;
}

bool CMailSocket::PollReadable(bool& readable, DWORD waitMilliseconds)
{
    if (!Usable())
        return false;
    int count = wsock::select_readable(m_socket, waitMilliseconds);
    if (count == SOCKET_ERROR)
        return false;
    readable = count != 0;
    return true;
}
