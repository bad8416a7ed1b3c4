// How a failed session ends quillo-send: the sysexits status a caller decides on (75: try again
// later) and the one line that names the stage, the server's reply and what to do. The TLS and
// policy faults that need a whole certificate set-up to provoke are taken here as the session
// records them.
#include "send/send_failure.h"

#include "smtp/session_errors.h"
#include "tests/smtp/session_failures.h"

#include <gtest/gtest.h>

#include <sysexits.h>

using namespace quillo::test;

namespace {

// Each case builds a SessionFailure as the session records it and checks the sysexits status and
// one distinctive part of the line. Temporary faults (4xx replies, timeouts, a closed connection,
// a silent name service) give EX_TEMPFAIL; a 5xx refusal of a recipient gives EX_UNAVAILABLE, one
// at the login or asking for a login EX_NOPERM; replies that make no sense give EX_PROTOCOL;
// settings that cannot work give EX_CONFIG.
TEST(SendFailure, StatusAndLineForEachKindOfFailure)
{
    using S = SessionStage;
    using C = FailureCause;
    // A refused certificate carries the system error and the server's fingerprint beside its text;
    // the line ends with the fingerprint in parentheses.
    SessionFailure certificate = Failure(S::TlsHandshake, C::Certificate, "it has expired");
    certificate.systemError = kErrorCertificateExpired;
    certificate.fingerprint = "AB:CD";
    // A recipient refusal marked Abandoned, as when pipelined replies arrive only after DATA; it
    // still counts as a permanent RCPT TO refusal, EX_UNAVAILABLE.
    SessionFailure abandoned = Refusal(S::Recipient, 550, "550 5.1.1 unknown", "5.1.1");
    abandoned.cause = C::Abandoned;
    // extended says whether the session greeted with EHLO, which decides if the line names that
    // stage EHLO or HELO; line is a part the report must contain, not all of it.
    const struct {
        const char* what;
        SessionFailure failure;
        bool extended;
        int status;
        const char* line;
    } cases[] = {
        {"name not found", Failure(S::Connect, C::HostNotFound, "", 25), false, EX_NOHOST,
         "connect to mail.example.org port 25: the server's name cannot be found; check it"},
        {"name service silent", Failure(S::Connect, C::NameServiceFailed, "", 25), false,
         EX_TEMPFAIL, "connect to mail.example.org port 25: the server's name could not be looked up: the name service "
                      "did not answer; try again later"},
        {"refused", SocketFault(S::Connect, WSAECONNREFUSED), false, EX_UNAVAILABLE,
         "connect to mail.example.org port 25: connection refused; nothing answers on port 25"},
        {"connect timed out", SocketFault(S::Connect, WSAETIMEDOUT), false, EX_TEMPFAIL, ": timed out; the server cannot be reached"},
        {"unreachable", SocketFault(S::Connect, WSAENETUNREACH), false, EX_TEMPFAIL, ": network unreachable"},
        {"silence", TimedOut(Failure(S::Hello, C::None), WaitKind::Reply, 7000), false, EX_TEMPFAIL,
         "HELO: no reply within 7 s"},
        {"silence after EHLO", TimedOut(Failure(S::Hello, C::None), WaitKind::Reply, 7000), true, EX_TEMPFAIL,
         "EHLO: no reply within 7 s"},
        {"a reply that trickles", TimedOut(Failure(S::Hello, C::None), WaitKind::WholeReply, 3000), true, EX_TEMPFAIL,
         "EHLO: the reply did not end within 3 s"},
        {"silence after the end of data", TimedOut(Failure(S::EndOfData, C::None), WaitKind::Reply, 600000), true,
         EX_TEMPFAIL, "end of data: no reply within 600 s"},
        {"a server that stops reading", TimedOut(Failure(S::Data, C::None), WaitKind::Send, 2500), true, EX_TEMPFAIL,
         "DATA: the server took nothing for 2.5 s"},
        {"a silent TLS handshake",
         TimedOut(Failure(S::TlsHandshake, C::TlsFailed, "the server did not answer the TLS handshake"),
                  WaitKind::Reply, 60000),
         true, EX_TEMPFAIL,
         "TLS handshake: the connection could not be secured: the server did not answer the TLS handshake (no reply "
         "within 60 s)"},
        {"closed", Failure(S::EndOfData, C::Closed, "", 25), false, EX_TEMPFAIL,
         "end of data: no reply (the server closed the connection, or stayed silent)"},
        {"endless reply", Failure(S::Greeting, C::ReplyTooLong, "", 25), false, EX_PROTOCOL, "greeting: the server's reply was too long"},
        {"busy", Refusal(S::Greeting, 421, "421 4.3.2 busy", "4.3.2"), false, EX_TEMPFAIL,
         "greeting: the server replied \"421 4.3.2 busy\""},
        {"wrong password", Refusal(S::Login, 535, "535 5.7.8 bad credentials", "5.7.8"), true, EX_NOPERM,
         "login: the server replied \"535 5.7.8 bad credentials\"; wrong user name or password"},
        {"app password", Refusal(S::Login, 534, "534 5.7.9 app password", "5.7.9"), true, EX_NOPERM, "app password"},
        {"other refusal of AUTH", Refusal(S::Login, 504, "504 5.5.4 no"), true, EX_NOPERM, "login: "},
        {"temporary refusal of AUTH", Refusal(S::Login, 454, "454 4.7.0 later"), true, EX_TEMPFAIL, "login: "},
        {"login wanted", Refusal(S::MailFrom, 530, "530 5.7.0 auth first", "5.7.0"), true, EX_NOPERM, "requires a login"},
        {"unknown recipient", Refusal(S::Recipient, 550, "550 5.1.1 unknown", "5.1.1"), false, EX_UNAVAILABLE, "RCPT TO: "},
        {"greylisted", Refusal(S::Recipient, 450, "450 4.2.0 greylisted"), false, EX_TEMPFAIL, "RCPT TO: "},
        {"pipelined refusal after DATA", abandoned, true, EX_UNAVAILABLE, "RCPT TO: the server replied \"550 5.1.1 unknown\""},
        {"wrong success", Refusal(S::Data, 250, "250 ok"), false, EX_PROTOCOL, "DATA: the server replied \"250 ok\""},
        {"no number", Refusal(S::Greeting, 0, "hello"), false, EX_PROTOCOL, "greeting: the server replied \"hello\""},
        {"certificate", certificate, true, EX_NOPERM,
         "TLS handshake: the server's certificate was refused: it has expired (SHA-256 fingerprint AB:CD)"},
        {"handshake", Failure(S::TlsHandshake, C::TlsFailed, "no shared cipher"), true, EX_PROTOCOL,
         "TLS handshake: the connection could not be secured: no shared cipher"},
        {"injection", Failure(S::StartTls, C::Injection, "more after 220"), true, EX_PROTOCOL, "STARTTLS: "},
        {"no STARTTLS", Failure(S::StartTls, C::NoStartTls, "none"), true, EX_CONFIG, "does not offer STARTTLS"},
        {"plain-text server", Failure(S::TlsHandshake, C::PlainTextServer, ""), true, EX_CONFIG, "choose STARTTLS"},
        {"TLS not started after STARTTLS", Failure(S::TlsHandshake, C::TlsNotStarted, ""), true,
         EX_PROTOCOL, "TLS handshake: the server agreed to STARTTLS but did not start TLS"},
        {"TLS server", TimedOut(Failure(S::Greeting, C::TlsExpected, "", 465), WaitKind::Reply, 60000), true, EX_CONFIG,
         "port 465 expects TLS from the start"},
        {"silent greeting", TimedOut(Failure(S::Greeting, C::TlsExpected, "", 587), WaitKind::Reply, 60000), true,
         EX_TEMPFAIL, "the server sent no greeting"},
        {"password in the clear", Failure(S::Login, C::PasswordWithoutTls, "x"), true, EX_CONFIG,
         "would have gone out unencrypted"},
        {"no usable login", Failure(S::Login, C::NoLogin, "the server offers no login"), true, EX_CONFIG,
         "the server offers no login; choose another login method, or none"},
        {"unreadable trust file", Failure(S::Connect, C::InvalidOptions, "cannot read ca.pem"), true,
         EX_CONFIG, "the settings cannot be used: cannot read ca.pem"},
    };
    // Waits are given in milliseconds and shown in seconds: 7000 becomes "7 s", 2500 "2.5 s",
    // 600000 "600 s". The same TlsExpected cause gives EX_CONFIG on port 465 but EX_TEMPFAIL on
    // 587, where it reads as a missing greeting.
    for (const auto& c : cases) {
        // Besides the failure, the line draws on the host, shown in every connect line, and on the
        // extended flag.
        const FailureReport report = DescribeFailure(c.failure, {"mail.example.org", c.extended});
        EXPECT_EQ(report.status, c.status) << c.what << ": " << report.line;
        EXPECT_NE(report.line.find(c.line), std::string::npos) << c.what << ": " << report.line;
        // The report is a single line, with no line break anywhere inside it.
        EXPECT_EQ(report.line.find('\n'), std::string::npos) << c.what;
    }
}

}  // namespace
