#pragma once
// What opening a session with an account takes beyond a host name: the port, how the
// connection is secured, which certificates are trusted, and the login. The settings of the
// program and of the command-line sender both turn into one of these.
#include "platform/last_error.h"
#include "platform/secret_text.h"

#include <cstdint>
#include <string>

// How the connection is secured. None is the plain TCP conversation of old.
enum class TransportSecurity {
    None,      // plain text throughout
    StartTls,  // plain greeting, EHLO, STARTTLS, handshake, EHLO again (RFC 3207)
    Tls,       // handshake first, then the greeting (RFC 8314, usually port 465)
};

// Which login the session performs after EHLO.
enum class LoginMethod {
    Off,      // no login
    Choose,   // the first the server lists of PLAIN, LOGIN, CRAM-MD5
    Plain,    // AUTH PLAIN with the initial response (RFC 4616, RFC 4954)
    Login,    // AUTH LOGIN
    CramMd5,  // AUTH CRAM-MD5
};

struct SessionOptions {
    std::string host;
    int port = 25;
    std::string localAddress;  // empty: no bind
    TransportSecurity security = TransportSecurity::None;
    // A PEM file of trusted certificates used in place of the system's; empty: the system's.
    std::string trustFile;
    // The SHA-256 fingerprint of the one certificate to accept, as colon-separated hex
    // ("AB:CD:..."); when set, a certificate with this fingerprint is accepted whatever
    // signed it, and no other is.
    std::string fingerprint;
    LoginMethod login = LoginMethod::Off;
    std::string user;
    SecretText password;
    // Without TLS and a login: greet with EHLO, so the server's extensions (PIPELINING) serve the
    // send, and fall back to HELO where the server refuses EHLO for good (RFC 5321 3.2). Off: the
    // plain HELO session of old.
    bool extendedHello = false;
};

// Where a conversation stands; reported as each stage begins and kept with a failure.
enum class SessionStage {
    Connect,
    TlsHandshake,
    Greeting,
    Hello,
    StartTls,
    Login,
    MailFrom,
    Recipient,
    Data,
    EndOfData,
    Quit,
};

// What the client found wrong when no server reply says it all.
enum class FailureCause {
    None,                // the server's reply, or the socket's error, is the whole story
    HostNotFound,        // the server's name is not known (the last error is 10022)
    NameServiceFailed,   // the server's name could not be looked up now: no answer from the name service (10022)
    Certificate,         // the server's certificate failed verification (detail, fingerprint)
    TlsFailed,           // the TLS handshake failed for another reason (detail)
    PlainTextServer,     // a TLS handshake met a plain-text greeting: the server wants STARTTLS
    TlsExpected,         // a plain greeting wait met silence or TLS bytes: the server wants TLS
    NoStartTls,          // STARTTLS was chosen and the server does not offer it
    Injection,           // plain-text bytes followed the server's 220 to STARTTLS
    TlsNotStarted,       // the server took STARTTLS, then answered the TLS handshake in plain text
    OutOfStep,           // the server replied before it was asked: before the end of the message, say (detail)
    PasswordWithoutTls,  // the login would have sent a password over a connection without TLS
    NoLogin,             // the server offers no login the session may use
    Abandoned,           // DATA was accepted although the sender or a recipient was refused: the connection was dropped
    InvalidOptions,      // the options cannot be used (an unreadable trust file, a malformed fingerprint, a local address)
};

// Which wait of the conversation ran out, for a failure that is a time-out (10060).
enum class WaitKind {
    None,        // no wait of the conversation's own (a connect, say)
    Reply,       // silence where a reply, or the server's part of the TLS handshake, was due
    WholeReply,  // a reply, or the TLS handshake, that kept coming but did not end in time
    Send,        // the server took nothing of what was sent
};

struct WaitLimit {
    WaitKind kind = WaitKind::None;
    DWORD milliseconds = 0;  // how long it was
};

// Why the last session or transmission failed, in terms a report can be built from.
struct SessionFailure {
    SessionStage stage = SessionStage::Connect;
    DWORD error = 0;                 // the thread's last error at the failure
    std::int32_t replyCode = 0;      // the server's reply code; 0 when none came
    std::string enhancedStatus;      // "5.7.8" when the reply carried one (RFC 3463)
    std::string reply;               // the refusing reply's last line, printable ASCII only
    std::string detail;              // what the client found wrong (a certificate's fault, ...)
    std::string fingerprint;         // SHA-256 of the certificate that failed verification
    FailureCause cause = FailureCause::None;
    WaitLimit wait;                  // the wait that ran out, when error is 10060
    int port = 0;                    // the server's port, for texts that name it
};
