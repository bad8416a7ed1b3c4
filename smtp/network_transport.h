#pragma once
// The transport over a TCP connection: it owns the socket and, once the handshake is done, the
// TLS channel over it.
#include "platform/stream_socket.h"
#include "smtp/transport.h"

#include <memory>

class CNetworkTransport final : public CTransport {
public:
    CNetworkTransport();
    ~CNetworkTransport() override;

    bool Connect(const char* host, int port, const char* localAddress) override;
    bool Write(const char* data, std::size_t length) override;
    bool IsSecured() const override { return m_tls != nullptr; }
    void Cancel() override { m_socket.Cancel(); }
    bool IsCancelled() const override { return m_socket.IsCancelled(); }
    SOCKET Handle() const override { return m_socket.Handle(); }

    // Why the last Connect found no address to connect to or from.
    const CStreamSocket::LookupFailure& LastLookupFailure() const { return m_socket.LastLookupFailure(); }
    DWORD GetConnectTimeout() const { return m_socket.GetConnectTimeout(); }
    void SetConnectTimeout(DWORD milliseconds) { m_socket.SetConnectTimeout(milliseconds); }
    DWORD GetSendTimeout() const { return m_socket.GetSendTimeout(); }
    void SetSendTimeout(DWORD milliseconds) { m_socket.SetSendTimeout(milliseconds); }

protected:
    int ReadSome(char* buffer, int capacity) override;
    bool Poll(bool& readable, DWORD waitMilliseconds) override;
    bool Handshake(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout, TlsFault& fault) override;
    void Disconnect() override;

private:
    CStreamSocket m_socket;
    std::unique_ptr<CTlsChannel> m_tls;
};
