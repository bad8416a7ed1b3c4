// Opening a session: the HELO session of old, or a session with an account: TLS from the start or
// through STARTTLS, EHLO, and the login, under one policy: once TLS is chosen there is no way back
// to plain text, and a reusable password (PLAIN, LOGIN) never goes out over a connection without
// TLS, unless the caller asks for the login as the six-argument OpenSession always sent it.
#include "smtp/smtp_connection.h"

#include <string>

namespace {

// What a login sends that a listener could reuse: PLAIN and LOGIN send the password.
bool SendsPassword(AuthMechanism mechanism)
{
    return mechanism == AuthPlain || mechanism == Login || mechanism == LoginPlain;
}

// The name the server lists the mechanism by.
const char* MechanismName(AuthMechanism mechanism)
{
    switch (mechanism) {
    case AuthPlain: return "PLAIN";
    case Login:
    case LoginPlain: return "LOGIN";
    case CramMd5: return "CRAM-MD5";
    default: return "";
    }
}

}  // namespace

bool CSMTPConnection::OpenSession(const SessionOptions& options)
{
    return Publicly(m_failure, [&] {
        BeginSession(options.port);
        return Open(options);
    });
}

bool CSMTPConnection::Open(const SessionOptions& options)
{
    // No TLS and no login; the session of old is that without extensions asked for, or with a
    // login sent as asked.
    const bool plain = options.security == TransportSecurity::None && options.login == NoLogin;
    const bool ofOld = options.security == TransportSecurity::None && !options.extendedHello
                       && (options.login == NoLogin || !options.checkLogin);

    // What can be refused before connecting is refused before connecting.
    const TlsPolicy policy{options.host, options.trustFile, options.fingerprint};
    if (options.checkLogin && options.security == TransportSecurity::None && SendsPassword(options.login)) {
        EnterStage(SessionStage::Login);
        Fail(SessionFailure::Of(FailureCause::PasswordWithoutTls, std::string("would send a password without TLS (AUTH ")
                                                                      + MechanismName(options.login) + ")"));
        return false;
    }
    if (options.security != TransportSecurity::None) {
        SessionFailure failure;
        if (!CTlsChannel::CheckPolicy(policy, failure)) {
            EnterStage(SessionStage::Connect);
            Fail(std::move(failure));
            return false;
        }
    }

    if (!Connect(options.host, options.port, options.localAddress))
        return false;
    if (options.security == TransportSecurity::Tls && !SecureConnection(policy, false))
        return false;
    if (!AwaitGreeting()) {
        // A server that never greeted, or greeted in the wrong protocol, cannot take a QUIT; the
        // session of old says it all the same.
        Abort(ofOld || m_failure.cause != FailureCause::TlsExpected);
        return false;
    }
    ChooseHelloName();
    const bool greeted = plain && !options.extendedHello
                             ? SayHello("HELO", m_helloName.c_str())
                             // A plain session does without extensions: a server that does not know
                             // EHLO gets HELO.
                             : SayHello("EHLO", m_helloName.c_str())
                                   || (plain && m_replyArrived && m_lastReplyCode / 100 == 5
                                       && SayHello("HELO", m_helloName.c_str()));
    if (!greeted) {
        Fail();
        Abort(true);
        return false;
    }
    if (options.security == TransportSecurity::StartTls && !StartTls(policy))
        return false;
    return options.login == NoLogin || LogIn(options);
}

bool CSMTPConnection::SecureConnection(const TlsPolicy& policy, bool afterPlainText)
{
    SessionFailure failure;
    bool secured;
    if (afterPlainText) {
        secured = m_transport->UpgradeToTls(policy, m_replyTimeout, m_wholeReplyTimeout, failure,
                                            [this] { EnterStage(SessionStage::TlsHandshake); });
        ReportLines(false, failure.received);
        if (failure.cause == FailureCause::Injection)
            AttachReply(failure);  // the 220 the injected text came with
    } else {
        EnterStage(SessionStage::TlsHandshake);
        secured = m_transport->BeginTls(policy, m_replyTimeout, m_wholeReplyTimeout, failure);
    }
    if (secured)
        return true;
    Fail(std::move(failure));
    DropConnection();  // nothing is sent after a failed handshake, nor after injected text
    return false;
}

bool CSMTPConnection::StartTls(const TlsPolicy& policy)
{
    EnterStage(SessionStage::StartTls);
    if (!m_extensions.startTls) {
        Fail(SessionFailure::Of(FailureCause::NoStartTls, "server does not offer STARTTLS"));
        Abort(true);
        return false;
    }
    if (!SendCommand("STARTTLS")) {
        Fail();
        Abort(false);
        return false;
    }
    bool ready;
    {
        // What follows the 220 stays unread, for the upgrade to find.
        const ReplyMode oneReply(*this, &ReplyReading::oneAtATime);
        ready = ExpectReply(220);
    }
    if (!ready) {
        Fail();
        Abort(m_replyArrived);
        return false;
    }
    if (!SecureConnection(policy, true)) {
        // Not a server that wants TLS from the start: it agreed to start TLS and did not.
        if (m_failure.cause == FailureCause::PlainTextServer) {
            m_failure.cause = FailureCause::TlsNotStarted;
            m_failure.detail = "the server answered the TLS handshake in plain text after its 220 to STARTTLS";
        }
        return false;
    }
    // What the server listed before TLS no longer counts (RFC 3207 4.2): EHLO again.
    if (!SayHello("EHLO", m_helloName.c_str())) {
        Fail();
        Abort(true);
        return false;
    }
    return true;
}

bool CSMTPConnection::LogIn(const SessionOptions& options)
{
    EnterStage(SessionStage::Login);
    AuthMechanism mechanism = options.login;
    if (mechanism == ChooseLogin) {
        mechanism = NoLogin;
        // Inside TLS the first the server lists of PLAIN, LOGIN, CRAM-MD5; without TLS only
        // CRAM-MD5, which does not send the password.
        for (AuthMechanism candidate : {AuthPlain, Login, CramMd5}) {
            if (m_extensions.OffersLogin(MechanismName(candidate)) && (IsSecured() || !SendsPassword(candidate))) {
                mechanism = candidate;
                break;
            }
        }
        if (mechanism == NoLogin) {
            const bool onlyPasswords = m_extensions.OffersLogin("PLAIN") || m_extensions.OffersLogin("LOGIN");
            if (onlyPasswords)
                Fail(SessionFailure::Of(FailureCause::PasswordWithoutTls, "would send a password without TLS"));
            else
                Fail(SessionFailure::Of(FailureCause::NoLogin, "the server offers no login of PLAIN, LOGIN or CRAM-MD5"));
            Abort(true);
            return false;
        }
    } else if (options.checkLogin && !m_extensions.OffersLogin(MechanismName(mechanism))) {
        Fail(SessionFailure::Of(FailureCause::NoLogin, std::string("the server does not offer AUTH ") + MechanismName(mechanism)));
        Abort(true);
        return false;
    }
    // The rule itself, whatever the paths above may become.
    if (options.checkLogin && SendsPassword(mechanism) && !IsSecured()) {
        Fail(SessionFailure::Of(FailureCause::PasswordWithoutTls, "would send a password without TLS"));
        Abort(true);
        return false;
    }
    if (!Authenticate(mechanism, options.user.c_str(), options.password.c_str())) {
        Fail();
        Abort(true);
        return false;
    }
    return true;
}
