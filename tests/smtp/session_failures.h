#pragma once
// Failures as a session records them, for the tests of what is made of them (the explanation,
// quillo-send's status and line) without a server that fails that way.
#include "smtp/session_failure.h"

#include <string>

namespace quillo::test {

// A failure of the cause at stage, on port 587 unless another is given.
inline SessionFailure Failure(SessionStage stage, FailureCause cause, std::string detail = "", int port = 587)
{
    SessionFailure failure = SessionFailure::Of(cause, std::move(detail));
    failure.stage = stage;
    failure.port = port;
    return failure;
}

// The server's reply at stage that is not the one the step needs: a refusal, or nonsense.
inline SessionFailure Refusal(SessionStage stage, int code, std::string reply = "", std::string status = "")
{
    SessionFailure failure = Failure(stage, FailureCause::ServerReply);
    failure.replyCode = code;
    failure.reply = std::move(reply);
    failure.enhancedStatus = std::move(status);
    return failure;
}

// A failure of the connection itself, as the socket reported it (a refused connect, an
// unreachable network, a reset), on port 25 unless another is given.
inline SessionFailure SocketFault(SessionStage stage, DWORD error, int port = 25)
{
    SessionFailure failure = SocketFailure(error, false);
    failure.stage = stage;
    failure.port = port;
    return failure;
}

// failure, as a wait that ran out: a time-out, unless its cause says more (a TLS handshake or a
// greeting that timed out).
inline SessionFailure TimedOut(SessionFailure failure, WaitKind kind, DWORD milliseconds)
{
    if (failure.cause == FailureCause::None)
        failure.cause = FailureCause::TimedOut;
    failure.wait = {kind, milliseconds};
    return failure;
}

}  // namespace quillo::test
