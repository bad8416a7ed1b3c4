#include "send/send_failure.h"

#include "smtp/explain_failure.h"

#include <sysexits.h>

namespace {

std::string StageName(const SessionFailure& f, const FailureContext& c)
{
    switch (f.stage) {
    case SessionStage::Connect: return "connect to " + c.host + " port " + std::to_string(f.port);
    case SessionStage::TlsHandshake: return "TLS handshake";
    case SessionStage::Greeting: return "greeting";
    case SessionStage::Hello: return c.extended ? "EHLO" : "HELO";
    case SessionStage::StartTls: return "STARTTLS";
    case SessionStage::Login: return "login";
    case SessionStage::MailFrom: return "MAIL FROM";
    case SessionStage::Recipient: return "RCPT TO";
    case SessionStage::Data: return "DATA";
    case SessionStage::EndOfData: return "end of data";
    case SessionStage::Quit: return "QUIT";
    }
    return "session";
}

// What happened when no reply says it: the socket's error, or the wait that ran out.
std::string NoReplyText(const SessionFailure& f)
{
    switch (f.error) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT:
        return f.wait.kind == WaitKind::None ? "timed out" : WaitText(f.wait);
    case WSAENETUNREACH: case WSAENETDOWN: return "network unreachable";
    case WSAEHOSTUNREACH: return "host unreachable";
    case WSAECONNRESET: return "connection reset by the server";
    case WSAEMSGSIZE: return "the server's reply was too long";
    default: return "no reply (the server closed the connection, or stayed silent)";
    }
}

int NoReplyStatus(const SessionFailure& f)
{
    if (f.error == WSAECONNREFUSED)
        return EX_UNAVAILABLE;
    if (f.error == WSAEMSGSIZE)
        return EX_PROTOCOL;
    return EX_TEMPFAIL;
}

int CauseStatus(const SessionFailure& f)
{
    switch (f.cause) {
    case FailureCause::HostNotFound: return EX_NOHOST;
    case FailureCause::NameServiceFailed: return EX_TEMPFAIL;
    case FailureCause::Certificate: return EX_NOPERM;
    case FailureCause::TlsFailed:
        // A handshake that timed out may work later, as any other wait.
        return f.error == WSAETIMEDOUT ? EX_TEMPFAIL : EX_PROTOCOL;
    case FailureCause::Injection:
    case FailureCause::TlsNotStarted:
    case FailureCause::OutOfStep: return EX_PROTOCOL;
    case FailureCause::TlsExpected:
        // Silence on a port that is not the one of TLS from the start may be a slow server.
        return f.error == WSAETIMEDOUT && f.port != 465 ? EX_TEMPFAIL : EX_CONFIG;
    default: return EX_CONFIG;
    }
}

int ReplyStatus(const SessionFailure& f)
{
    const int kind = f.replyCode / 100;
    if (kind == 4)
        return EX_TEMPFAIL;
    if (kind != 5)
        return EX_PROTOCOL;
    // A refused login, or a server that wants one first.
    if (f.stage == SessionStage::Login || f.replyCode == 530 || f.replyCode == 534 || f.replyCode == 535)
        return EX_NOPERM;
    return EX_UNAVAILABLE;
}

}  // namespace

FailureReport DescribeFailure(const SessionFailure& failure, const FailureContext& context)
{
    FailureReport report;
    std::string what;
    const std::string explanation = ExplainFailure(failure);
    const bool serverSpoke = !failure.reply.empty() || failure.replyCode != 0;
    if (failure.cause != FailureCause::None && failure.cause != FailureCause::Abandoned) {
        report.status = CauseStatus(failure);
        what = explanation.empty() ? failure.detail : explanation;
    } else if (serverSpoke) {
        report.status = failure.replyCode == 0 ? EX_PROTOCOL : ReplyStatus(failure);
        what = "the server replied \"" + failure.reply + "\"";
        if (!explanation.empty())
            what += "; " + explanation;
    } else {
        report.status = NoReplyStatus(failure);
        what = NoReplyText(failure);
        if (!explanation.empty())
            what += (what.empty() ? "" : "; ") + explanation;
    }
    report.line = StageName(failure, context) + ": " + what;
    return report;
}
