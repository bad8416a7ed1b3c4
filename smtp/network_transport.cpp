#include "smtp/network_transport.h"

CNetworkTransport::CNetworkTransport() = default;

CNetworkTransport::~CNetworkTransport() = default;

bool CNetworkTransport::Connect(const char* host, int port, const char* localAddress)
{
    Close();
    if (m_socket.CreateStream() && m_socket.ConnectTo(host, port, localAddress))
        return true;
    const DWORD error = GetLastError();
    m_socket.Close();  // nothing stays open after a failed connect
    SetLastError(error);
    return false;
}

bool CNetworkTransport::Write(const char* data, std::size_t length)
{
    return m_tls != nullptr ? m_tls->Send(data, length) : m_socket.SendBytes(data, length);
}

int CNetworkTransport::ReadSome(char* buffer, int capacity)
{
    return m_tls != nullptr ? m_tls->Receive(buffer, capacity) : m_socket.ReceiveBytes(buffer, capacity);
}

bool CNetworkTransport::Poll(bool& readable, DWORD waitMilliseconds)
{
    if (m_tls != nullptr && m_tls->HasBufferedData()) {
        readable = true;
        return true;
    }
    return m_socket.PollReadable(readable, waitMilliseconds);
}

bool CNetworkTransport::Handshake(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout, TlsFault& fault)
{
    auto channel = std::make_unique<CTlsChannel>(m_socket);
    if (!channel->Handshake(policy, silenceTimeout, wholeTimeout, fault))
        return false;
    m_tls = std::move(channel);
    return true;
}

void CNetworkTransport::Disconnect()
{
    if (m_tls != nullptr)
        m_tls->Close();
    m_tls.reset();
    m_socket.Close();
}
