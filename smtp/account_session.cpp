// Opening a session with an account: TLS from the start or through STARTTLS, EHLO, and the
// login, under one policy: once TLS is chosen there is no way back to plain text, and a
// reusable password (PLAIN, LOGIN) never goes out over a connection without TLS.
#include "smtp/smtp_connection.h"

#include <string>

namespace {

// What a login method sends that a listener could reuse: PLAIN and LOGIN send the password.
bool SendsPassword(LoginMethod method) { return method == LoginMethod::Plain || method == LoginMethod::Login; }

const char* MechanismName(LoginMethod method)
{
    switch (method) {
    case LoginMethod::Plain: return "PLAIN";
    case LoginMethod::Login: return "LOGIN";
    case LoginMethod::CramMd5: return "CRAM-MD5";
    default: return "";
    }
}

}  // namespace

bool CSMTPConnection::OpenSession(const SessionOptions& options)
{
    return Publicly(m_failure, [&] { return OpenAccountSession(options); });
}

bool CSMTPConnection::OpenAccountSession(const SessionOptions& options)
{
    BeginSession(options.port);
    const char* localAddress = options.localAddress.empty() ? nullptr : options.localAddress.c_str();
    const bool plain = options.security == TransportSecurity::None && options.login == LoginMethod::Off;
    if (plain && !options.extendedHello)
        return OpenPlainSession(options.host.c_str(), NoLogin, nullptr, nullptr, options.port, localAddress);

    // What can be refused before connecting is refused before connecting.
    const TlsPolicy policy{options.host, options.trustFile, options.fingerprint};
    if (options.security == TransportSecurity::None && SendsPassword(options.login)) {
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

    if (!Connect(options.host.c_str(), options.port, localAddress))
        return false;
    if (options.security == TransportSecurity::Tls && !SecureConnection(policy, false))
        return false;
    if (!AwaitGreeting()) {
        // A server that never greeted, or greeted in the wrong protocol, cannot take a QUIT.
        Abort(m_failure.cause != FailureCause::TlsExpected);
        return false;
    }
    ChooseHelloName();
    if (!SayHello("EHLO", m_helloName.c_str())) {
        // A plain session does without extensions: a server that does not know EHLO gets HELO.
        const bool refused = m_replyArrived && m_lastReplyCode / 100 == 5;
        if (!plain || !refused || !SayHello("HELO", m_helloName.c_str())) {
            Fail();
            Abort(true);
            return false;
        }
    }
    if (options.security == TransportSecurity::StartTls && !StartTls(policy))
        return false;
    return options.login == LoginMethod::Off || LogIn(options);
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
    LoginMethod method = options.login;
    if (method == LoginMethod::Choose) {
        method = LoginMethod::Off;
        // Inside TLS the first the server lists of PLAIN, LOGIN, CRAM-MD5; without TLS only
        // CRAM-MD5, which does not send the password.
        for (LoginMethod candidate : {LoginMethod::Plain, LoginMethod::Login, LoginMethod::CramMd5}) {
            if (m_extensions.OffersLogin(MechanismName(candidate))
                && (IsSecured() || !SendsPassword(candidate))) {
                method = candidate;
                break;
            }
        }
        if (method == LoginMethod::Off) {
            const bool onlyPasswords = m_extensions.OffersLogin("PLAIN") || m_extensions.OffersLogin("LOGIN");
            if (onlyPasswords)
                Fail(SessionFailure::Of(FailureCause::PasswordWithoutTls, "would send a password without TLS"));
            else
                Fail(SessionFailure::Of(FailureCause::NoLogin, "the server offers no login of PLAIN, LOGIN or CRAM-MD5"));
            Abort(true);
            return false;
        }
    } else if (!m_extensions.OffersLogin(MechanismName(method))) {
        Fail(SessionFailure::Of(FailureCause::NoLogin, std::string("the server does not offer AUTH ") + MechanismName(method)));
        Abort(true);
        return false;
    }
    // The rule itself, whatever the paths above may become.
    if (SendsPassword(method) && !IsSecured()) {
        Fail(SessionFailure::Of(FailureCause::PasswordWithoutTls, "would send a password without TLS"));
        Abort(true);
        return false;
    }

    const char* user = options.user.c_str();
    const char* password = options.password.c_str();
    const bool loggedIn = method == LoginMethod::Plain   ? AuthenticatePlain(user, password)
                          : method == LoginMethod::Login ? AuthenticateLogin(user, password)
                                                         : AuthenticateCramMd5(user, password);
    if (!loggedIn) {
        Fail();
        Abort(true);
        return false;
    }
    return true;
}
