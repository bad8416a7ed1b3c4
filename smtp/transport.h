#pragma once
// The byte stream under the SMTP conversation: plain text at first, and TLS once the handshake is
// done. The conversation reads and writes through it and never asks which of the two it has.
//
// What the conversation has read past a reply goes back here (PutBack) and is read again first,
// so that the stream alone knows what the server has sent that nothing has taken yet: TLS does not
// start over plain text that waits unread. A failure comes back as a value (failure), built here
// from what the connection or TLS reported.
#include "platform/last_error.h"
#include "smtp/session_failure.h"
#include "smtp/tls_channel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class CTransport {
public:
    // What Read returns when bytes came that make no text yet (part of a TLS record).
    static constexpr int kNothingYet = -2;

    CTransport() = default;
    virtual ~CTransport() = default;
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    // Connects to host:port, bound to localAddress when one is given. Whatever was connected
    // before is closed first. A name that gives no address fails as HostNotFound or
    // NameServiceFailed, a local address that cannot be used as InvalidOptions.
    virtual bool Connect(const char* host, int port, const char* localAddress, SessionFailure& failure) = 0;
    // Sends all of the bytes. A send that makes no progress for the send time-out fails as
    // TimedOut, with the wait.
    virtual bool Write(const char* data, std::size_t length, SessionFailure& failure) = 0;
    // Up to capacity bytes of text, what was put back first: a count, 0 once the server has
    // closed, SOCKET_ERROR with the failure, or kNothingYet.
    int Read(char* buffer, int capacity, SessionFailure& failure);
    // Whether text waits, put back, inside TLS or on the connection, after at most waitMilliseconds.
    bool WaitReadable(bool& readable, DWORD waitMilliseconds, SessionFailure& failure);
    // Bytes read past the end of a reply: the next Read returns them first.
    void PutBack(std::string_view bytes);
    // What waits unread now, put back or on the connection, up to about most bytes, taken off it.
    std::string TakeUnread(std::size_t most);

    // Starts TLS at once over a connection that has carried nothing yet (TLS from the start).
    bool BeginTls(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout, SessionFailure& failure);
    // Starts TLS over a connection that has carried plain text (after the 220 to STARTTLS). Plain
    // text that waits unread fails it before any handshake (Injection, with the text in
    // failure.received): it came before TLS, where anyone on the way could have put it, and would
    // be taken for the server's word inside TLS. handshakeBegins is called as the handshake starts.
    bool UpgradeToTls(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout, SessionFailure& failure,
                      const std::function<void()>& handshakeBegins);
    virtual bool IsSecured() const = 0;
    // Ends the connection (TLS says close_notify first); what waited unread is dropped.
    void Close();

    // Thread-safe: ends every wait at once, and every later operation fails as Cancelled.
    virtual void Cancel() = 0;
    virtual bool IsCancelled() const = 0;
    // The connected socket, for the name the client greets with; INVALID_SOCKET when there is none.
    virtual SOCKET Handle() const = 0;

protected:
    virtual int ReadSome(char* buffer, int capacity, SessionFailure& failure) = 0;
    // Text waiting inside TLS counts as readable: a wait on the connection would miss it.
    virtual bool Poll(bool& readable, DWORD waitMilliseconds, SessionFailure& failure) = 0;
    // The TLS handshake over what is connected; a transport without TLS fails it.
    virtual bool Handshake(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout,
                           SessionFailure& failure);
    virtual void Disconnect() = 0;

private:
    std::string m_unread;
};
