// Opening and closing the SMTP session: connect, greeting, HELO or EHLO, QUIT.
#include "smtp/smtp_connection.h"

#include "smtp/hello_name.h"

#include <algorithm>
#include <string>

CSMTPConnection::CSMTPConnection() = default;

CSMTPConnection::~CSMTPConnection()
{
    // What the callbacks refer to may be gone by now: the QUIT of the destructor goes unreported.
    m_stageListener = nullptr;
    m_transcript = nullptr;
    if (m_connected)
        CloseSession();
}

bool CSMTPConnection::ExtensionHook(std::uint32_t, std::uint32_t) { return true; }

bool CSMTPConnection::OpenSession(const char* host, AuthMechanism mechanism, const char* userName,
                                  const char* password, int port, const char* localAddress)
{
    const auto text = [](const char* given) { return std::string(given != nullptr ? given : ""); };
    SessionOptions options;
    options.host = text(host);
    options.port = port;
    options.localAddress = text(localAddress);
    options.login = mechanism;
    options.user = text(userName);
    options.password = password;  // never copied into a text that is not wiped
    options.checkLogin = false;
    return OpenSession(options);
}

void CSMTPConnection::BeginSession(int port)
{
    // One object, one session at a time: an open one ends with its QUIT, a socket left from a
    // failed connect is released.
    if (m_connected)
        CloseSession();
    m_transport->Close();
    m_failure = {};
    m_failed = false;
    m_endOfDataSent = false;
    m_port = port;
    m_extensions = {};
    m_sentPartial.clear();
    ForgetSecrets();
}

bool CSMTPConnection::Connect(const std::string& host, int port, const std::string& localAddress)
{
    EnterStage(SessionStage::Connect);
    m_network.SetSendTimeout(m_replyTimeout);
    SessionFailure failure;
    if (!m_transport->Connect(host.c_str(), port, localAddress.empty() ? nullptr : localAddress.c_str(), failure)) {
        Fail(std::move(failure));
        return false;
    }
    m_connected = true;
    return true;
}

bool CSMTPConnection::AwaitGreeting()
{
    EnterStage(SessionStage::Greeting);
    if (ExpectReply(220))
        return true;
    // A server that waits for a TLS hello says nothing, or answers in TLS records.
    const bool silent = m_lastReply.empty() && m_fault.cause == FailureCause::TimedOut;
    const bool tlsRecord = m_lastReply.size() >= 2 && static_cast<unsigned char>(m_lastReply[0]) >= 0x14
                           && static_cast<unsigned char>(m_lastReply[0]) <= 0x17 && m_lastReply[1] == 0x03;
    if (!IsSecured() && tlsRecord) {
        Fail(SessionFailure::Of(FailureCause::TlsExpected, "the server answered in TLS where a greeting was due"));
    } else if (!IsSecured() && silent) {
        SessionFailure failure = SessionFailure::Of(FailureCause::TlsExpected, "the server sent no greeting");
        failure.wait = m_fault.wait;
        Fail(std::move(failure));
    } else {
        Fail();
    }
    return false;
}

void CSMTPConnection::ChooseHelloName()
{
    if (m_helloName == "auto")
        m_helloName = HelloNameFor(m_transport->Handle());
}

bool CSMTPConnection::SayHello(const char* verb, const char* helloName)
{
    EnterStage(SessionStage::Hello);
    m_extensions = {};
    if (helloName == nullptr)
        return StepFails(SessionFailure::Of(FailureCause::InvalidArgument, "no name to greet with", WSAEINVAL));
    if (!SendCommand(std::string(verb) + " " + helloName) || !ExpectReply(250))
        return false;
    if (std::string_view(verb) == "EHLO")
        m_extensions = ParseEhloReply(m_lastReply);
    return true;
}

bool CSMTPConnection::GreetExtended(const char* helloName, const char* userName, const char* password,
                                    AuthMechanism mechanism)
{
    return Publicly(m_fault, [&] {
        if (!SayHello("EHLO", helloName))
            return false;
        EnterStage(SessionStage::Login);
        return Authenticate(mechanism, userName, password);
    });
}

bool CSMTPConnection::GreetPlain(const char* helloName)
{
    return Publicly(m_fault, [&] { return SayHello("HELO", helloName); });
}

bool CSMTPConnection::SayQuit()
{
    bool closed = false;
    if (m_connected) {
        // After a failure the server may be what failed (silent, or trickling its replies): the
        // QUIT waits a few seconds at most, not the whole limits again.
        const DWORD replyTimeout = m_replyTimeout;
        const DWORD wholeReplyTimeout = m_wholeReplyTimeout;
        const DWORD sendTimeout = m_network.GetSendTimeout();
        if (m_failed) {
            m_replyTimeout = std::min(m_replyTimeout, kQuitAfterFailureTimeout);
            m_wholeReplyTimeout = std::min(m_wholeReplyTimeout, kQuitAfterFailureTimeout);
            m_network.SetSendTimeout(std::min(sendTimeout, kQuitAfterFailureTimeout));
        }
        SendCommand("QUIT");  // the reply wait tells whether it arrived
        closed = ExpectReply(221);
        m_replyTimeout = replyTimeout;
        m_wholeReplyTimeout = wholeReplyTimeout;
        m_network.SetSendTimeout(sendTimeout);
    }
    DropConnection();
    return closed;
}

bool CSMTPConnection::CloseSession()
{
    if (!m_connected) {
        DropConnection();  // nothing to close: nothing to tell
        return false;
    }
    return Publicly(m_failure, [&] {
        EnterStage(SessionStage::Quit);
        if (SayQuit())
            return true;
        // A wrong reply to QUIT, or none, is the step's failure.
        SessionFailure failure = m_fault;
        failure.stepFailed = true;
        Fail(std::move(failure));
        return false;
    });
}

void CSMTPConnection::Abort(bool sayQuit)
{
    // The caller is told why the session ended, not how the server took its QUIT.
    if (sayQuit)
        Quietly([this] { SayQuit(); });
    else
        DropConnection();
}

void CSMTPConnection::Quietly(const std::function<void()>& exchange)
{
    const ReplyMode quiet(*this, &ReplyReading::quiet);
    exchange();
}

void CSMTPConnection::DropConnection()
{
    m_transport->Close();
    m_connected = false;
    m_sentPartial.clear();
    ForgetSecrets();
}
