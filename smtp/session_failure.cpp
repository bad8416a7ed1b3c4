/*
 * Builds failure values and turns them into what callers and the thread see. Of and SocketFailure
 * make a failure from a cause or from a socket's error. Kind sorts causes into groups, reading the
 * reply code for a server's word. IsTransient adds a few retryable causes to the Transient kind.
 * LastError picks the number that Publish sets as the thread's last error.
 */
#include "smtp/session_failure.h"

#include "smtp/session_errors.h"

SessionFailure SessionFailure::Of(FailureCause cause, std::string detail, DWORD systemError)
{
    SessionFailure failure;
    failure.cause = cause;
    failure.detail = std::move(detail);
    failure.systemError = systemError;
    return failure;
}

FailureKind SessionFailure::Kind() const
{
    switch (cause) {
    case FailureCause::None: return FailureKind::None;
    case FailureCause::InvalidArgument:
    case FailureCause::InvalidOptions:
    case FailureCause::PasswordWithoutTls:
    case FailureCause::NoStartTls:
    case FailureCause::NoLogin:
    case FailureCause::UnreadableAttachment: return FailureKind::Local;
    case FailureCause::HostNotFound:
    case FailureCause::NameServiceFailed:
    case FailureCause::ConnectionRefused: return FailureKind::Connection;
    case FailureCause::TimedOut:
    case FailureCause::Closed:
    case FailureCause::NetworkError: return FailureKind::Network;
    case FailureCause::Certificate:
    case FailureCause::TlsFailed:
    case FailureCause::PlainTextServer:
    case FailureCause::TlsExpected:
    case FailureCause::TlsNotStarted: return FailureKind::Tls;
    case FailureCause::ReplyTooLong:
    case FailureCause::OutOfStep:
    case FailureCause::Injection: return FailureKind::Protocol;
    case FailureCause::ServerReply:
    case FailureCause::Abandoned:
        // The reply's hundreds digit decides: 451 gives Transient and 550 gives Permanent, while 0
        // (no reply came) or a 3xx gives Protocol.
        return replyCode / 100 == 4 ? FailureKind::Transient
               : replyCode / 100 == 5 ? FailureKind::Permanent
                                      : FailureKind::Protocol;
    case FailureCause::Cancelled: return FailureKind::Cancelled;
    }
    // Reached only for a value outside the enumerators.
    return FailureKind::None;
}

bool SessionFailure::IsTransient() const
{
    switch (cause) {
    case FailureCause::NameServiceFailed:
    case FailureCause::TimedOut:
    case FailureCause::Closed:
    case FailureCause::NetworkError: return true;
    // A handshake that timed out may work later, as any other wait.
    case FailureCause::TlsFailed: return wait.kind != WaitKind::None;
    // Silence on a port that is not the one of TLS from the start may be a slow server.
    case FailureCause::TlsExpected: return wait.kind != WaitKind::None && port != 465;
    // Only ServerReply and Abandoned can yield Transient, so this is true just for their 4xx
    // codes.
    default: return Kind() == FailureKind::Transient;
    }
}

std::optional<DWORD> SessionFailure::LastError() const
{
    // Checked before stepFailed, so a cancel during a transaction step still reports 10004.
    if (cause == FailureCause::Cancelled)
        return WSAEINTR;
    // This overrides every cause below, so a time-out or close at MAIL FROM reports
    // ERROR_BAD_COMMAND rather than WSAETIMEDOUT or nothing.
    if (stepFailed)
        return ERROR_BAD_COMMAND;
    switch (cause) {
    case FailureCause::None:
    case FailureCause::Closed: break;
    case FailureCause::InvalidArgument:
    case FailureCause::InvalidOptions:
    case FailureCause::UnreadableAttachment:
    case FailureCause::NetworkError:
    // A zero systemError means no number was recorded, so nothing is set.
    case FailureCause::Certificate: return systemError != 0 ? std::optional<DWORD>(systemError) : std::nullopt;
    case FailureCause::PasswordWithoutTls: return kErrorPolicyRefused;
    case FailureCause::NoStartTls:
    case FailureCause::NoLogin: return kErrorNotOffered;
    case FailureCause::HostNotFound:
    case FailureCause::NameServiceFailed: return WSAEINVAL;
    case FailureCause::ConnectionRefused: return WSAECONNREFUSED;
    case FailureCause::TimedOut: return WSAETIMEDOUT;
    case FailureCause::TlsFailed:
    case FailureCause::TlsExpected:
        if (wait.kind != WaitKind::None)
            return WSAETIMEDOUT;
        // A handshake that timed out reports a time-out, and one that failed otherwise falls back
        // to kErrorTlsProtocol when the platform gave no number.
        return systemError != 0 ? systemError : kErrorTlsProtocol;
    case FailureCause::PlainTextServer:
    case FailureCause::TlsNotStarted:
    case FailureCause::Injection: return kErrorTlsProtocol;
    case FailureCause::ServerReply: return WSAEPROTONOSUPPORT;
    case FailureCause::ReplyTooLong: return WSAEMSGSIZE;
    case FailureCause::OutOfStep:
    case FailureCause::Abandoned: return ERROR_BAD_COMMAND;
    case FailureCause::Cancelled: return WSAEINTR;
    }
    return std::nullopt;
}

SessionFailure SocketFailure(DWORD error, bool cancelled)
{
    SessionFailure failure;
    // Cancellation is tested first, so whatever error the cancelled socket returned, the cause is
    // Cancelled; the error itself is still kept in systemError.
    failure.cause = cancelled                   ? FailureCause::Cancelled
                    : error == WSAETIMEDOUT     ? FailureCause::TimedOut
                    : error == WSAECONNREFUSED  ? FailureCause::ConnectionRefused
                                                : FailureCause::NetworkError;
    failure.systemError = error;
    return failure;
}
