/*
 * Turns a failed session into quillo-send's exit status and one line for standard error.
 * DescribeFailure takes the status from Status, then picks the words. When ClientJudged holds, the
 * client's own explanation is used. Otherwise it is the server's quoted reply, or NoReplyText when
 * the server said nothing, each followed by ExplainFailure's advice. StageName puts the step that
 * failed in front.
 */
#include "send/send_failure.h"

#include "smtp/explain_failure.h"

#include <sysexits.h>

namespace {

std::string StageName(const SessionFailure& f, const FailureContext& c)
{
    switch (f.stage) {
    // The host comes from the context and the port from the failure, as in "connect to <host> port
    // 587".
    case SessionStage::Connect: return "connect to " + c.host + " port " + std::to_string(f.port);
    case SessionStage::TlsHandshake: return "TLS handshake";
    case SessionStage::Greeting: return "greeting";
    // The context's extended flag decides which greeting the line names.
    case SessionStage::Hello: return c.extended ? "EHLO" : "HELO";
    case SessionStage::StartTls: return "STARTTLS";
    case SessionStage::Login: return "login";
    case SessionStage::MailFrom: return "MAIL FROM";
    case SessionStage::Recipient: return "RCPT TO";
    case SessionStage::Data: return "DATA";
    case SessionStage::EndOfData: return "end of data";
    case SessionStage::Quit: return "QUIT";
    }
    // Reached only for a stage value outside the cases above.
    return "session";
}

// What happened when no reply says it: the connection's fault, or the wait that ran out.
std::string NoReplyText(const SessionFailure& f)
{
    switch (f.cause) {
    case FailureCause::ConnectionRefused: return "connection refused";
    // A wait kind other than None names what was being waited for.
    case FailureCause::TimedOut: return f.wait.kind == WaitKind::None ? "timed out" : WaitText(f.wait);
    case FailureCause::ReplyTooLong: return "the server's reply was too long";
    case FailureCause::NetworkError:
        switch (f.systemError) {
        // These system errors get their own words; any other error falls through to the general
        // no-reply text.
        case WSAENETUNREACH:
        case WSAENETDOWN: return "network unreachable";
        case WSAEHOSTUNREACH: return "host unreachable";
        case WSAECONNRESET: return "connection reset by the server";
        default: break;
        }
        break;
    default: break;
    }
    return "no reply (the server closed the connection, or stayed silent)";
}

// The status, from the cause and, for the server's refusal, its code.
int Status(const SessionFailure& f)
{
    // Transient failures are tested first, so they map to EX_TEMPFAIL before the cause is looked
    // at.
    if (f.IsTransient())
        return EX_TEMPFAIL;
    switch (f.cause) {
    case FailureCause::HostNotFound: return EX_NOHOST;
    case FailureCause::ConnectionRefused: return EX_UNAVAILABLE;
    case FailureCause::Certificate: return EX_NOPERM;
    case FailureCause::ServerReply:
    case FailureCause::Abandoned:
        // A reply code outside 5xx that reaches here, such as a 354 at the wrong point, is a
        // protocol error.
        if (f.replyCode / 100 != 5)
            return EX_PROTOCOL;
        // A refused login, or a server that wants one first.
        if (f.stage == SessionStage::Login || f.replyCode == 530 || f.replyCode == 534 || f.replyCode == 535)
            return EX_NOPERM;
        // Other 5xx codes, such as a 550 to RCPT TO, give EX_UNAVAILABLE.
        return EX_UNAVAILABLE;
    case FailureCause::TlsFailed:
    case FailureCause::TlsNotStarted:
    case FailureCause::Injection:
    case FailureCause::OutOfStep:
    case FailureCause::ReplyTooLong: return EX_PROTOCOL;
    case FailureCause::Cancelled: return EX_TEMPFAIL;
    default: return EX_CONFIG;  // the client's own refusals; a TLS mode that does not fit the port
    }
}

// Whether the client judged the failure itself, so that its own words say it best.
bool ClientJudged(const SessionFailure& f)
{
    switch (f.Kind()) {
    case FailureKind::Local:
    case FailureKind::Tls: return true;
    // A refused connection is left to NoReplyText, which has a fixed phrase for it.
    case FailureKind::Connection: return f.cause != FailureCause::ConnectionRefused;
    case FailureKind::Protocol: return f.cause == FailureCause::OutOfStep || f.cause == FailureCause::Injection;
    default: return false;
    }
}

}  // namespace

FailureReport DescribeFailure(const SessionFailure& failure, const FailureContext& context)
{
    FailureReport report;
    report.status = Status(failure);
    std::string what;
    const std::string explanation = ExplainFailure(failure);
    // A reply code alone counts as the server speaking, even when the reply text is empty.
    const bool serverSpoke = !failure.reply.empty() || failure.replyCode != 0;
    if (ClientJudged(failure)) {
        // The failure's detail is used only when ExplainFailure has nothing to say.
        what = explanation.empty() ? failure.detail : explanation;
    } else if (serverSpoke) {
        what = "the server replied \"" + failure.reply + "\"";
        if (!explanation.empty())
            what += "; " + explanation;
    } else {
        what = NoReplyText(failure);
        if (!explanation.empty())
            what += "; " + explanation;
    }
    // This gives a line such as "RCPT TO: the server replied "550 ..."; " followed by the advice.
    report.line = StageName(failure, context) + ": " + what;
    return report;
}
