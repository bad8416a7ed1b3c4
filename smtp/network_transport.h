#pragma once
// The transport over a TCP connection: it owns the socket and, once the handshake is done, the
// TLS channel over it. The socket reports through the thread's last error, as the platform does;
// here each report becomes the failure value at once.
#include "platform/mail_socket.h"
#include "smtp/transport.h"

#include <memory>

class CNetworkTransport final : public CTransport {
public:
    CNetworkTransport();
    ~CNetworkTransport() override;

    bool Connect(const char* host, int port, const char* localAddress, SessionFailure& failure) override;
    bool Write(const char* data, std::size_t length, SessionFailure& failure) override;
    bool IsSecured() const override { return m_tls != nullptr; }
    void Cancel() override { m_socket.Cancel(); }
    bool IsCancelled() const override { return m_socket.IsCancelled(); }
    SOCKET Handle() const override { return m_socket.Handle(); }

    DWORD GetConnectTimeout() const { return m_socket.GetConnectTimeout(); }
    void SetConnectTimeout(DWORD milliseconds) { m_socket.SetConnectTimeout(milliseconds); }
    DWORD GetSendTimeout() const { return m_socket.GetSendTimeout(); }
    void SetSendTimeout(DWORD milliseconds) { m_socket.SetSendTimeout(milliseconds); }

protected:
    int ReadSome(char* buffer, int capacity, SessionFailure& failure) override;
    bool Poll(bool& readable, DWORD waitMilliseconds, SessionFailure& failure) override;
    bool Handshake(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout,
                   SessionFailure& failure) override;
    void Disconnect() override;

private:
    // The failure of the socket's last operation, as the platform reported it.
    SessionFailure SocketFault() const;

    CMailSocket m_socket;
    std::unique_ptr<CTlsChannel> m_tls;
};
