// How a failed session ends quillo-send: the sysexits status a caller decides on (75: try again
// later) and the one line that names the stage, the server's reply and what to do. The TLS and
// policy faults that need a whole certificate set-up to provoke are taken here as the session
// records them.
#include "send/send_failure.h"

#include "smtp/session_errors.h"

#include <gtest/gtest.h>

#include <sysexits.h>

namespace {

SessionFailure Reply(SessionStage stage, int code, const std::string& reply, const std::string& status = "")
{
    SessionFailure f;
    f.stage = stage;
    f.error = ERROR_BAD_COMMAND;
    f.replyCode = code;
    f.reply = reply;
    f.enhancedStatus = status;
    f.port = 587;
    return f;
}

SessionFailure Silent(SessionStage stage, DWORD error, int port = 25)
{
    SessionFailure f;
    f.stage = stage;
    f.error = error;
    f.port = port;
    return f;
}

SessionFailure Cause(SessionStage stage, FailureCause cause, const std::string& detail, DWORD error = 0, int port = 587)
{
    SessionFailure f = Silent(stage, error, port);
    f.cause = cause;
    f.detail = detail;
    return f;
}

// A failure that timed out: the wait that ran out.
SessionFailure TimedOut(SessionFailure f, WaitKind kind, DWORD milliseconds)
{
    f.error = WSAETIMEDOUT;
    f.wait = {kind, milliseconds};
    return f;
}

TEST(SendFailure, StatusAndLineForEachKindOfFailure)
{
    SessionFailure certificate = Cause(SessionStage::TlsHandshake, FailureCause::Certificate, "it has expired",
                                       kErrorCertificateExpired);
    certificate.fingerprint = "AB:CD";
    SessionFailure abandoned = Reply(SessionStage::Recipient, 550, "550 5.1.1 unknown", "5.1.1");
    abandoned.cause = FailureCause::Abandoned;
    const struct {
        const char* what;
        SessionFailure failure;
        bool extended;
        int status;
        const char* line;
    } cases[] = {
        {"name not found", Cause(SessionStage::Connect, FailureCause::HostNotFound, "", WSAEINVAL, 25), false, EX_NOHOST,
         "connect to mail.example.org port 25: the server's name cannot be found; check it"},
        {"name service silent", Cause(SessionStage::Connect, FailureCause::NameServiceFailed, "", WSAEINVAL, 25), false,
         EX_TEMPFAIL, "connect to mail.example.org port 25: the server's name could not be looked up: the name service "
                      "did not answer; try again later"},
        {"refused", Silent(SessionStage::Connect, WSAECONNREFUSED), false, EX_UNAVAILABLE,
         "connect to mail.example.org port 25: connection refused; nothing answers on port 25"},
        {"connect timed out", Silent(SessionStage::Connect, WSAETIMEDOUT), false, EX_TEMPFAIL, ": timed out; the server cannot be reached"},
        {"unreachable", Silent(SessionStage::Connect, WSAENETUNREACH), false, EX_TEMPFAIL, ": network unreachable"},
        {"silence", TimedOut(Silent(SessionStage::Hello, 0), WaitKind::Reply, 7000), false, EX_TEMPFAIL,
         "HELO: no reply within 7 s"},
        {"silence after EHLO", TimedOut(Silent(SessionStage::Hello, 0), WaitKind::Reply, 7000), true, EX_TEMPFAIL,
         "EHLO: no reply within 7 s"},
        {"a reply that trickles", TimedOut(Silent(SessionStage::Hello, 0), WaitKind::WholeReply, 3000), true, EX_TEMPFAIL,
         "EHLO: the reply did not end within 3 s"},
        {"silence after the end of data", TimedOut(Silent(SessionStage::EndOfData, 0), WaitKind::Reply, 600000), true,
         EX_TEMPFAIL, "end of data: no reply within 600 s"},
        {"a server that stops reading", TimedOut(Silent(SessionStage::Data, 0), WaitKind::Send, 2500), true, EX_TEMPFAIL,
         "DATA: the server took nothing for 2.5 s"},
        {"a silent TLS handshake",
         TimedOut(Cause(SessionStage::TlsHandshake, FailureCause::TlsFailed, "the server did not answer the TLS handshake"),
                  WaitKind::Reply, 60000),
         true, EX_TEMPFAIL,
         "TLS handshake: the connection could not be secured: the server did not answer the TLS handshake (no reply "
         "within 60 s)"},
        {"closed", Silent(SessionStage::EndOfData, ERROR_BAD_COMMAND), false, EX_TEMPFAIL,
         "end of data: no reply (the server closed the connection, or stayed silent)"},
        {"endless reply", Silent(SessionStage::Greeting, WSAEMSGSIZE), false, EX_PROTOCOL, "greeting: the server's reply was too long"},
        {"busy", Reply(SessionStage::Greeting, 421, "421 4.3.2 busy", "4.3.2"), false, EX_TEMPFAIL,
         "greeting: the server replied \"421 4.3.2 busy\""},
        {"wrong password", Reply(SessionStage::Login, 535, "535 5.7.8 bad credentials", "5.7.8"), true, EX_NOPERM,
         "login: the server replied \"535 5.7.8 bad credentials\"; wrong user name or password"},
        {"app password", Reply(SessionStage::Login, 534, "534 5.7.9 app password", "5.7.9"), true, EX_NOPERM, "app password"},
        {"other refusal of AUTH", Reply(SessionStage::Login, 504, "504 5.5.4 no"), true, EX_NOPERM, "login: "},
        {"temporary refusal of AUTH", Reply(SessionStage::Login, 454, "454 4.7.0 later"), true, EX_TEMPFAIL, "login: "},
        {"login wanted", Reply(SessionStage::MailFrom, 530, "530 5.7.0 auth first", "5.7.0"), true, EX_NOPERM, "requires a login"},
        {"unknown recipient", Reply(SessionStage::Recipient, 550, "550 5.1.1 unknown", "5.1.1"), false, EX_UNAVAILABLE, "RCPT TO: "},
        {"greylisted", Reply(SessionStage::Recipient, 450, "450 4.2.0 greylisted"), false, EX_TEMPFAIL, "RCPT TO: "},
        {"pipelined refusal after DATA", abandoned, true, EX_UNAVAILABLE, "RCPT TO: the server replied \"550 5.1.1 unknown\""},
        {"wrong success", Reply(SessionStage::Data, 250, "250 ok"), false, EX_PROTOCOL, "DATA: the server replied \"250 ok\""},
        {"no number", Reply(SessionStage::Greeting, 0, "hello"), false, EX_PROTOCOL, "greeting: the server replied \"hello\""},
        {"certificate", certificate, true, EX_NOPERM,
         "TLS handshake: the server's certificate was refused: it has expired (SHA-256 fingerprint AB:CD)"},
        {"handshake", Cause(SessionStage::TlsHandshake, FailureCause::TlsFailed, "no shared cipher"), true, EX_PROTOCOL,
         "TLS handshake: the connection could not be secured: no shared cipher"},
        {"injection", Cause(SessionStage::StartTls, FailureCause::Injection, "more after 220"), true, EX_PROTOCOL, "STARTTLS: "},
        {"no STARTTLS", Cause(SessionStage::StartTls, FailureCause::NoStartTls, "none"), true, EX_CONFIG, "does not offer STARTTLS"},
        {"plain-text server", Cause(SessionStage::TlsHandshake, FailureCause::PlainTextServer, ""), true, EX_CONFIG, "choose STARTTLS"},
        {"TLS not started after STARTTLS", Cause(SessionStage::TlsHandshake, FailureCause::TlsNotStarted, ""), true,
         EX_PROTOCOL, "TLS handshake: the server agreed to STARTTLS but did not start TLS"},
        {"TLS server", Cause(SessionStage::Greeting, FailureCause::TlsExpected, "", WSAETIMEDOUT, 465), true, EX_CONFIG,
         "port 465 expects TLS from the start"},
        {"silent greeting", Cause(SessionStage::Greeting, FailureCause::TlsExpected, "", WSAETIMEDOUT, 587), true, EX_TEMPFAIL,
         "the server sent no greeting"},
        {"password in the clear", Cause(SessionStage::Login, FailureCause::PasswordWithoutTls, "x"), true, EX_CONFIG,
         "would have gone out unencrypted"},
        {"no usable login", Cause(SessionStage::Login, FailureCause::NoLogin, "the server offers no login"), true, EX_CONFIG,
         "the server offers no login; choose another login method, or none"},
        {"unreadable trust file", Cause(SessionStage::Connect, FailureCause::InvalidOptions, "cannot read ca.pem"), true,
         EX_CONFIG, "the settings cannot be used: cannot read ca.pem"},
    };
    for (const auto& c : cases) {
        const FailureReport report = DescribeFailure(c.failure, {"mail.example.org", c.extended});
        EXPECT_EQ(report.status, c.status) << c.what << ": " << report.line;
        EXPECT_NE(report.line.find(c.line), std::string::npos) << c.what << ": " << report.line;
        EXPECT_EQ(report.line.find('\n'), std::string::npos) << c.what;
    }
}

}  // namespace
