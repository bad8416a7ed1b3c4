#pragma once
// Why a conversation failed, as a value: the stage it had reached, what went wrong (a typed cause
// with what belongs to it) and the detail. The layer that finds a failure builds it (the transport,
// TLS, the reply reader, the session's own checks); the session keeps it, and the thread's last
// error is set from it in one place, with the numbers the library has always reported.
#include "platform/last_error.h"

#include <cstdint>
#include <optional>
#include <string>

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

// Which wait of the conversation ran out, for a failure that is a time-out.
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

// What went wrong.
enum class FailureCause {
    None,  // nothing: no failure
    // The client's own refusal, before or without the server's word.
    InvalidArgument,       // a missing text, or one that cannot stand in a command line; an unknown login
    InvalidOptions,        // the options cannot be used (an unreadable trust file, a malformed fingerprint, a local address, an envelope address)
    PasswordWithoutTls,    // the login would have sent a password over a connection without TLS
    NoStartTls,            // STARTTLS was chosen and the server does not offer it
    NoLogin,               // the server offers no login the session may use
    UnreadableAttachment,  // an attached file cannot be read
    // Reaching the server and keeping the connection.
    HostNotFound,       // the server's name is not known
    NameServiceFailed,  // the server's name could not be looked up now: no answer from the name service
    ConnectionRefused,  // nothing answers on the server's port
    TimedOut,           // a wait ran out: wait says which (none: a connect)
    Closed,             // the server closed the connection where a reply was due
    NetworkError,       // another fault of the connection (a reset, an unreachable network): systemError
    // Securing the connection.
    Certificate,      // the server's certificate failed verification (detail, fingerprint)
    TlsFailed,        // the TLS handshake failed for another reason (detail; wait when it timed out)
    PlainTextServer,  // a TLS handshake met a plain-text greeting: the server wants STARTTLS
    TlsExpected,      // a plain greeting wait met silence (wait) or TLS bytes: the server wants TLS
    TlsNotStarted,    // the server took STARTTLS, then answered the TLS handshake in plain text
    // The conversation.
    ServerReply,   // the server answered with another reply than the step needs (its code, status and text)
    ReplyTooLong,  // a reply grew past its bound without ending
    OutOfStep,     // the server replied before it was asked: before the end of the message, say (detail)
    Injection,     // plain-text bytes followed the server's 220 to STARTTLS
    Abandoned,     // DATA was accepted although the sender or a recipient was refused: the connection was dropped
    Cancelled,     // Cancel ended the conversation
};

// What kind of failure it is, for a caller that decides what to do next.
enum class FailureKind {
    None,
    Local,       // the client refused: the options, the arguments, the security policy, what the server lacks
    Connection,  // the server could not be found or reached
    Network,     // the connection failed or fell silent once made
    Tls,         // the connection could not be secured
    Protocol,    // the server broke the conversation: a reply out of step, out of place or without end
    Transient,   // the server refused for now (4xx)
    Permanent,   // the server refused for good (5xx)
    Cancelled,
};

// Why the last session or transmission failed, in terms a report can be built from.
struct SessionFailure {
    SessionStage stage = SessionStage::Connect;
    FailureCause cause = FailureCause::None;
    std::string detail;          // what the client found wrong (a certificate's fault, ...)
    WaitLimit wait;              // the wait that ran out: a time-out, a TLS handshake or greeting that timed out
    // The number the platform or TLS gave, where the cause alone does not fix it: the socket's
    // error of a NetworkError, which fault of a Certificate, what broke a TLS handshake; for a
    // refusal of the client's own, 87 or 10022 as the library has reported it (0: none).
    DWORD systemError = 0;
    std::int32_t replyCode = 0;  // the server's reply code; 0 when none came
    std::string enhancedStatus;  // "5.7.8" when the reply carried one (RFC 3463)
    std::string reply;           // the refusing reply's last line, printable ASCII only
    std::string fingerprint;     // SHA-256 of the certificate that failed verification
    int port = 0;                // the server's port, for texts that name it
    // The reply to a transaction step (MAIL FROM, RCPT TO, DATA, the end of data, QUIT) was wrong
    // or did not come: the library reports all of these as one number.
    bool stepFailed = false;
    // What the server sent that made the failure, as it came (plain text injected before TLS),
    // for the transcript.
    std::string received;

    // A failure of the cause, with its detail and, where the cause does not fix it, its number.
    static SessionFailure Of(FailureCause cause, std::string detail = {}, DWORD systemError = 0);

    FailureKind Kind() const;
    // Whether the same send may work later, unchanged: the server refused for now, the network
    // or the name service failed, a wait ran out.
    bool IsTransient() const;
    // The thread's last error the library reports for this failure; none where it has never said
    // one (a close where no transaction step's reply was due, a part that could not be made).
    std::optional<DWORD> LastError() const;
};

// The failure of a socket operation that reported error: Cancelled once the connection was
// cancelled, a time-out, a refused connection, or any other as a NetworkError.
SessionFailure SocketFailure(DWORD error, bool cancelled);
