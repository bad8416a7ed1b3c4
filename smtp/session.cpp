// Opening and closing the SMTP session: connect, greeting, HELO or EHLO, QUIT.
#include "smtp/smtp_connection.h"

#include "smtp/hello_name.h"
#include "smtp/session_errors.h"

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
    BeginSession(port);
    return OpenPlainSession(host, mechanism, userName, password, port, localAddress);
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

bool CSMTPConnection::OpenPlainSession(const char* host, AuthMechanism mechanism, const char* userName,
                                       const char* password, int port, const char* localAddress)
{
    if (!Connect(host, port, localAddress))
        return false;
    if (!AwaitGreeting()) {
        Abort(true);
        return false;
    }
    ChooseHelloName();
    const bool greeted = mechanism == NoLogin
                             ? GreetPlain(m_helloName.c_str())
                             : GreetExtended(m_helloName.c_str(), userName, password, mechanism);
    if (!greeted) {
        Fail();
        Abort(true);
        return false;
    }
    return true;
}

bool CSMTPConnection::Connect(const char* host, int port, const char* localAddress)
{
    EnterStage(SessionStage::Connect);
    m_lastWait = {};  // a connect that times out is no wait of the conversation
    if (host == nullptr) {
        SetLastError(WSAEINVAL);
        Fail();
        return false;
    }
    m_network.SetSendTimeout(m_replyTimeout);
    if (!m_transport->Connect(host, port, localAddress)) {
        const CStreamSocket::LookupFailure lookup = m_network.LastLookupFailure();
        // The last error is 10022 for every name that gave no address; the cause tells a name
        // that does not exist from a name service that did not answer.
        if (lookup.localAddress)
            Fail(FailureCause::InvalidOptions, std::string("the local address ") + localAddress + " cannot be used");
        else if (lookup.fault == wsock::LookupFault::NotFound)
            Fail(FailureCause::HostNotFound);
        else if (lookup.fault == wsock::LookupFault::Unavailable)
            Fail(FailureCause::NameServiceFailed);
        else
            Fail();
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
    const bool silent = m_lastReply.empty() && GetLastError() == WSAETIMEDOUT;
    const bool tlsRecord = m_lastReply.size() >= 2 && static_cast<unsigned char>(m_lastReply[0]) >= 0x14
                           && static_cast<unsigned char>(m_lastReply[0]) <= 0x17 && m_lastReply[1] == 0x03;
    if (!IsSecured() && tlsRecord) {
        SetLastError(kErrorTlsProtocol);
        Fail(FailureCause::TlsExpected, "the server answered in TLS where a greeting was due");
    } else if (!IsSecured() && silent) {
        Fail(FailureCause::TlsExpected, "the server sent no greeting");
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
    if (helloName == nullptr) {
        SetLastError(WSAEINVAL);
        return false;
    }
    if (!SendCommand(std::string(verb) + " " + helloName) || !ExpectReply(250))
        return false;
    if (std::string_view(verb) == "EHLO")
        m_extensions = ParseEhloReply(m_lastReply);
    return true;
}

bool CSMTPConnection::GreetExtended(const char* helloName, const char* userName, const char* password,
                                    AuthMechanism mechanism)
{
    if (!SayHello("EHLO", helloName))
        return false;
    EnterStage(SessionStage::Login);
    switch (mechanism) {
    case CramMd5: return AuthenticateCramMd5(userName, password);
    case Login: return AuthenticateLogin(userName, password);
    case LoginPlain: return AuthenticateLoginPlain(userName, password);
    default: return false;
    }
}

bool CSMTPConnection::GreetPlain(const char* helloName) { return SayHello("HELO", helloName); }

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
        if (!closed)
            SetLastError(StepError());
        m_replyTimeout = replyTimeout;
        m_wholeReplyTimeout = wholeReplyTimeout;
        m_network.SetSendTimeout(sendTimeout);
    }
    DropConnection();
    return closed;
}

bool CSMTPConnection::CloseSession()
{
    const bool wasConnected = m_connected;
    if (wasConnected)
        EnterStage(SessionStage::Quit);
    const bool closed = SayQuit();
    if (wasConnected && !closed)
        Fail();
    return closed;
}

void CSMTPConnection::Abort(bool sayQuit)
{
    // The caller is told why the session ended, not how the server took its QUIT.
    if (sayQuit)
        KeepingLastReply([this] { SayQuit(); });
    else
        DropConnection();
}

void CSMTPConnection::KeepingLastReply(const std::function<void()>& exchange)
{
    const std::string reply = m_lastReply;
    const std::int32_t code = m_lastReplyCode;
    const bool arrived = m_replyArrived;
    const DWORD error = GetLastError();
    exchange();
    m_lastReply = reply;
    m_lastReplyCode = code;
    m_replyArrived = arrived;
    SetLastError(error);
}

void CSMTPConnection::DropConnection()
{
    m_transport->Close();
    m_connected = false;
    m_sentPartial.clear();
    ForgetSecrets();
}
