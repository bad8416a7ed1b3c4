#pragma once
// TLS under the SMTP session (OpenSSL 3), over the session's own blocking socket.
//
// The policy is stated once, here, and nothing weakens it: TLS 1.2 or later; the server's
// certificate verified against the system's trusted authorities or the given trust file, and
// against the server's name (an address literal is checked as an address); or, when a SHA-256
// fingerprint is pinned, exactly that certificate and no other. A handshake that fails ends
// the connection: the caller sends nothing more on it.
//
// OpenSSL works on memory buffers; this class moves the bytes between them and the socket it is
// made over, so that every wait is bounded by the caller's time-out and every byte is accounted for.
#include "platform/mail_socket.h"
#include "smtp/session_failure.h"

#include <memory>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;
typedef struct x509_st X509;
typedef struct x509_store_ctx_st X509_STORE_CTX;

struct TlsPolicy {
    std::string serverName;   // what the certificate must name ("[::1]" names ::1); sent as SNI unless an address
    std::string trustFile;    // PEM file of trusted certificates in place of the system's
    std::string fingerprint;  // pinned SHA-256 of the certificate, hex, colons optional
};

class CTlsChannel {
public:
    static constexpr int kNothingYet = -2;

    explicit CTlsChannel(CMailSocket& socket);
    ~CTlsChannel();
    CTlsChannel(const CTlsChannel&) = delete;
    CTlsChannel& operator=(const CTlsChannel&) = delete;

    // Whether the policy can be used at all (a server name, a readable trust file, a well-formed
    // pin), checked before connecting. False with the failure (InvalidOptions).
    static bool CheckPolicy(const TlsPolicy& policy, SessionFailure& failure);

    // The client handshake over the connected socket. Waits at most silenceTimeout milliseconds
    // for each flight of the server, and wholeTimeout for the whole handshake however its bytes
    // trickle. False with the failure: the certificate's fault, a plain-text server, a time-out.
    bool Handshake(const TlsPolicy& policy, DWORD silenceTimeout, DWORD wholeTimeout, SessionFailure& failure);
    // Sends all of the bytes; a batch of up to 64 KiB leaves in one write.
    bool Send(const char* data, std::size_t length, SessionFailure& failure);
    // At most capacity bytes of plain text: a count, 0 when the server has closed, SOCKET_ERROR
    // with the failure, or kNothingYet when the bytes waiting make no whole record yet.
    int Receive(char* buffer, int capacity, SessionFailure& failure);
    // Whether decrypted or undecrypted bytes already wait inside this channel, so that a wait
    // on the socket would miss them.
    bool HasBufferedData() const;
    // Says close_notify to the server (nothing is awaited).
    void Close();

    // The colon-separated upper-case SHA-256 of a certificate's DER form.
    static std::string Fingerprint(X509* certificate);

private:
    static int VerifyCallback(int preverifyOk, X509_STORE_CTX* store);
    int OnVerify(int preverifyOk, X509_STORE_CTX* store);
    // Sends what OpenSSL has written; false with the socket's failure.
    bool Flush(SessionFailure& failure);
    // Moves what the socket holds now into OpenSSL: the count, 0 when the server has closed,
    // SOCKET_ERROR with the socket's failure.
    int Feed(SessionFailure& failure);
    // Why the handshake failed, from what was learnt while verifying and OpenSSL's error.
    void DescribeFailure(SessionFailure& failure) const;
    // The failure of the socket's last operation.
    SessionFailure SocketFault() const;

    CMailSocket& m_socket;
    std::shared_ptr<SSL_CTX> m_context;
    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr;   // from the server, owned by m_ssl
    BIO* m_out = nullptr;  // to the server, owned by m_ssl
    bool m_mayHaveMore = false;

    std::string m_name;        // what the certificate must name: a host name or an address

    // Learnt while verifying.
    std::string m_pin;         // normalised: lower-case hex, no colons
    bool m_pinMismatch = false;
    long m_verifyError = 0;    // the first X509_V_ERR_ met, 0 for none
    X509* m_leaf = nullptr;    // the server's certificate, held while the channel lives
    std::string m_firstBytes;  // the first bytes the server sent in the handshake
};
