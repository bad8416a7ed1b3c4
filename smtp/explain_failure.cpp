/*
 * Turns a SessionFailure into one sentence that tells the user what went wrong and what to try.
 * ExplainFailure tries, in order, ExplainCause for faults the client found, ExplainReply for the
 * server's refusal codes, ExplainConnect for a failed connect, and finally an abandoned envelope.
 * The first non-empty answer wins, and an empty string means nothing fitted. WaitText and Seconds
 * put time limits into words, both here and for the TlsFailed and TlsExpected causes.
 */
#include "smtp/explain_failure.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace {

// Whole seconds, or tenths where a limit is not a whole number of seconds.
std::string Seconds(DWORD milliseconds)
{
    if (milliseconds % 1000 == 0)
        return std::to_string(milliseconds / 1000) + " s";
    // Rounds to the nearest tenth: 1550 ms gives 16 tenths, "1.6 s", and 999 ms gives 10 tenths,
    // "1.0 s"; 3000 ms takes the branch above and gives "3 s".
    const DWORD tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

bool Mentions(std::string_view text, std::string_view word)
{
    // A case-insensitive substring search, so "Relaying denied" mentions "relay".
    const auto found = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return found != text.end();
}

// What the client found wrong, in words to act on.
std::string ExplainCause(const SessionFailure& f)
{
    const std::string port = std::to_string(f.port);
    switch (f.cause) {
    case FailureCause::HostNotFound: return "the server's name cannot be found; check it";
    case FailureCause::NameServiceFailed:
        return "the server's name could not be looked up: the name service did not answer; try again later";
    case FailureCause::Certificate:
        return "the server's certificate was refused: " + f.detail +
               (f.fingerprint.empty() ? "" : " (SHA-256 fingerprint " + f.fingerprint + ")");
    case FailureCause::TlsFailed:
        return "the connection could not be secured: " + f.detail
               + (f.wait.kind == WaitKind::None ? "" : " (" + WaitText(f.wait) + ")");
    case FailureCause::PlainTextServer:
        return "this server starts in plain text; choose STARTTLS";
    case FailureCause::TlsExpected:
        // TLS bytes settle it; silence does on the port of implicit TLS, and only suggests it elsewhere.
        if (f.wait.kind != WaitKind::None && f.port != 465)
            return "the server sent no greeting; if port " + port + " expects TLS from the start, choose TLS";
        return "port " + port + " expects TLS from the start; choose TLS";
    case FailureCause::NoStartTls:
        return "the server does not offer STARTTLS, so the connection cannot be secured; choose TLS if the "
               "server takes it (usually port 465), or ask your provider";
    case FailureCause::Injection:
        return "the server sent unexpected data before the connection was secured, which may mean the "
               "connection was tampered with; the session was ended";
    case FailureCause::TlsNotStarted:
        return "the server agreed to STARTTLS but did not start TLS: it answered the TLS handshake in plain "
               "text; the session was ended";
    case FailureCause::OutOfStep: return f.detail + "; the session was ended, and the message was not sent";
    case FailureCause::PasswordWithoutTls:
        return "the password would have gone out unencrypted; choose STARTTLS or TLS";
    case FailureCause::NoLogin:
        return f.detail + "; choose another login method, or none";
    case FailureCause::InvalidOptions:
        return "the settings cannot be used: " + f.detail;
    // Causes without a sentence of their own return empty, so ExplainFailure goes on to the reply
    // codes.
    default:
        return {};
    }
}

// What the server's refusal means, from its code and enhanced status code (RFC 3463).
std::string ExplainReply(const SessionFailure& f)
{
    const std::string_view status = f.enhancedStatus;
    // The enhanced code is the more specific: providers refuse a login they have turned off
    // with 535 too.
    if (status == "5.7.9" || status == "5.7.14" || (f.replyCode == 534 && status.empty()))
        return "the provider wants an app password: create one in your account's security settings and "
               "use it in place of your password";
    if (status == "5.7.30" || status == "5.7.139")
        return "the provider has turned off password logins for this account; turn SMTP login on in the "
               "account's settings, or use another server";
    if (f.replyCode == 535)
        return "wrong user name or password";
    // A 530 with any enhanced code other than 5.7.0 is left unexplained.
    if (f.replyCode == 530 && (status == "5.7.0" || status.empty()))
        return "the server requires a login or encryption first; choose STARTTLS or TLS and log in";
    // Needs 5.7.1 together with either code 554 or the word relay in the reply, e.g. 550 5.7.1
    // "Relaying denied".
    if (status == "5.7.1" && (f.replyCode == 554 || Mentions(f.reply, "relay")))
        return "the server refused to relay the message; log in, or use your provider's server";
    return {};
}

// A connect that failed without a word from the server.
std::string ExplainConnect(const SessionFailure& f)
{
    // Failures at later stages are not treated as connect problems, even with the same cause.
    if (f.stage != SessionStage::Connect)
        return {};
    switch (f.cause) {
    case FailureCause::ConnectionRefused:
        return "nothing answers on port " + std::to_string(f.port) + " of the server; check the port";
    case FailureCause::TimedOut: return "the server cannot be reached; check its name, the port and your connection";
    default: return {};
    }
}

}  // namespace

std::string WaitText(const WaitLimit& wait)
{
    switch (wait.kind) {
    case WaitKind::Reply: return "no reply within " + Seconds(wait.milliseconds);
    case WaitKind::WholeReply: return "the reply did not end within " + Seconds(wait.milliseconds);
    case WaitKind::Send: return "the server took nothing for " + Seconds(wait.milliseconds);
    // No limit was hit, so there is nothing to say.
    case WaitKind::None: break;
    }
    return {};
}

std::string ExplainFailure(const SessionFailure& failure)
{
    std::string text = ExplainCause(failure);
    if (text.empty())
        text = ExplainReply(failure);
    if (text.empty())
        text = ExplainConnect(failure);
    // Stage MailFrom means the sender was refused; any other stage with this cause is worded as a
    // refused recipient.
    if (text.empty() && failure.cause == FailureCause::Abandoned)
        text = std::string(failure.stage == SessionStage::MailFrom ? "the sender" : "a recipient")
               + " was refused, so the message went to no one";
    return text;
}
