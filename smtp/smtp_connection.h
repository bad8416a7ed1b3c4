#pragma once
// One SMTP conversation, as a client, over a TCP connection, in plain text or secured by TLS.
#include "platform/last_error.h"
#include "platform/secret_text.h"
#include "smtp/esmtp_extensions.h"
#include "smtp/network_transport.h"
#include "smtp/session_options.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CMailAddress;
class CMailMessage;
class CMimePart;
struct TlsPolicy;

// Every public call reports failure by returning false, and sets the thread's last error from
// the failure's value (LastFailure() for opening, sending and closing); what a call does inside
// another call tells the thread nothing.
class CSMTPConnection {
public:
    // The longest silence while a reply is awaited, and while a send makes no progress.
    static constexpr DWORD kDefaultReplyTimeout = 60000;
    // The longest a reply may take from its first byte to its end, however it trickles.
    static constexpr DWORD kDefaultWholeReplyTimeout = 5 * 60 * 1000;
    // The longest silence before the reply to the end of data. The server may be checking the
    // message; giving up early, while it goes on to deliver, makes the message go out twice
    // when it is sent again (RFC 5321 4.5.3.2.6).
    static constexpr DWORD kDefaultDataReplyTimeout = 10 * 60 * 1000;
    // How long each of the server's addresses may take to connect.
    static constexpr DWORD kDefaultConnectTimeout = CMailSocket::kDefaultConnectTimeout;
    // A reply that grows past this many bytes without completing ends the read (10040).
    static constexpr std::int32_t kMaxReplyLength = 64 * 1024;
    // The longest the QUIT after a failure waits, whatever the limits above: the server may be
    // what failed.
    static constexpr DWORD kQuitAfterFailureTimeout = 3000;

    CSMTPConnection();
    CSMTPConnection(const CSMTPConnection&) = delete;
    CSMTPConnection& operator=(const CSMTPConnection&) = delete;

    // Virtual slots, in this order; every reply wait goes through ExpectReply so that a
    // subclass may replace the reply handling.
    virtual ~CSMTPConnection();
    virtual bool ExtensionHook(std::uint32_t first, std::uint32_t second);
    virtual bool ExpectReply(std::int32_t expectedCode);
    virtual bool ReadReply(char* buffer, std::int32_t capacity, const char* terminator,
                           std::int32_t expectedCode, char** grownBuffer, std::int32_t growthStep);

    // Session (connect, greeting, HELO or EHLO and login; QUIT). Opening an object that holds
    // a session closes that one first. A failure leaves no socket open, and the reply that
    // refused the greeting, HELO, EHLO or login stays the last reply (with its error) after the
    // QUIT that follows it. On failure LastFailure() says why.
    //
    // Security None with no login (and no extendedHello) is the HELO session of old. Otherwise:
    // connect; for Tls the handshake before the greeting; greeting; EHLO; for StartTls the
    // STARTTLS exchange (refused when the server does not offer it), the handshake and EHLO
    // again, whose list replaces the first; then the login. With checkLogin (the default) the
    // login must be one the server offers, and PLAIN and LOGIN are never sent over a connection
    // without TLS.
    bool OpenSession(const SessionOptions& options);
    // The documented entry point: the session of old on host:port (bound to localAddress when
    // given), HELO for NoLogin, else EHLO and the login named, sent as asked. Null texts count
    // as empty ones. The same as OpenSession(options) with those options and checkLogin off.
    bool OpenSession(const char* host, AuthMechanism mechanism, const char* userName,
                     const char* password, int port, const char* localAddress);
    bool CloseSession();
    bool GreetExtended(const char* helloName, const char* userName, const char* password,
                       AuthMechanism mechanism);
    bool GreetPlain(const char* helloName);
    std::string GetLastReply() const { return m_lastReply; }

    // Logins after EHLO. An exchange the client abandons while the server awaits an answer is
    // cancelled with "*" (RFC 4954 4).
    bool AuthenticatePlain(const char* userName, const char* password);
    bool AuthenticateCramMd5(const char* userName, const char* password);
    bool AuthenticateLogin(const char* userName, const char* password);
    bool AuthenticateLoginPlain(const char* userName, const char* password);

    // Message transmission over an open session. Envelope addresses holding "<", ">", a space,
    // a control character or an 8-bit byte are refused before anything is sent (87). A
    // transaction the server refused at MAIL, RCPT or DATA is reset with RSET, so the session
    // can send again; the refusal stays the last reply. 251 and 252 accept a recipient. A reply
    // that comes before its command (a 250 before the end of data) fails with 22 and stays the
    // last reply; it, and a failure while the message text is sent, end the connection without
    // the end of data, so the server abandons the message.
    bool SendMail(const CMailMessage& message);
    bool SendRecipient(const CMailAddress& recipient);
    bool SendPart(const CMimePart& part, bool skipHeader);

    std::int32_t GetLastReplyCode() const { return m_lastReplyCode; }
    const std::string& GetHelloName() const { return m_helloName; }
    bool IsConnected() const { return m_connected; }
    DWORD GetReplyTimeout() const { return m_replyTimeout; }
    void SetReplyTimeout(DWORD milliseconds)
    {
        m_replyTimeout = milliseconds;
        m_network.SetSendTimeout(milliseconds);
    }
    DWORD GetWholeReplyTimeout() const { return m_wholeReplyTimeout; }
    void SetWholeReplyTimeout(DWORD milliseconds) { m_wholeReplyTimeout = milliseconds; }
    DWORD GetDataReplyTimeout() const { return m_dataReplyTimeout; }
    void SetDataReplyTimeout(DWORD milliseconds) { m_dataReplyTimeout = milliseconds; }
    DWORD GetConnectTimeout() const { return m_network.GetConnectTimeout(); }
    void SetConnectTimeout(DWORD milliseconds) { m_network.SetConnectTimeout(milliseconds); }

    // Thread-safe: ends the conversation from another thread. Every wait ends at once (TLS
    // included) and every later step fails with WSAEINTR (10004) without waiting, the QUIT of
    // closing too. A cancelled connection stays cancelled.
    void Cancel() { m_transport->Cancel(); }
    bool IsCancelled() const { return m_transport->IsCancelled(); }
    // Whether the last SendMail sent the end of data: from then on the server may have taken
    // the message, whatever became of its reply.
    bool EndOfDataSent() const { return m_endOfDataSent; }

    // Why the last failing step of opening, sending (SendMail) or closing failed.
    const SessionFailure& LastFailure() const { return m_failure; }
    // The extensions of the server's last reply to EHLO; empty after HELO.
    const EsmtpExtensions& Extensions() const { return m_extensions; }
    // Whether the conversation runs inside TLS now.
    bool IsSecured() const { return m_transport->IsSecured(); }

    // Called as each stage of the conversation begins. Neither callback is called from the
    // destructor: close the session first to see its QUIT.
    using StageListener = std::function<void(SessionStage stage)>;
    void SetStageListener(StageListener listener) { m_stageListener = std::move(listener); }
    // Sees every line sent and received, without its CR LF. Passwords, login payloads and
    // their base64 are masked, in what is sent and in what the server echoes.
    using Transcript = std::function<void(bool sent, std::string_view line)>;
    void SetTranscript(Transcript transcript) { m_transcript = std::move(transcript); }

    // Whether text may stand inside a command line: no CR, LF or NUL.
    static bool IsSafeCommandText(std::string_view text);
    // Whether an address may go between the angle brackets of MAIL FROM or RCPT TO: no "<", ">",
    // space, control character or 8-bit byte. SendMail refuses a message whose envelope is not.
    static bool IsEnvelopeAddress(std::string_view address);

    // The text shown in place of a password or a login payload.
    static constexpr std::string_view kMask = "********";

protected:
    // Whether a command line carries a secret (a login payload): the transcript masks it.
    enum class Secret { No, Yes };
    // Sends one command line: line followed by CR LF, in one write. Every command the
    // client sends passes here, so a CR, LF or NUL inside it (a second command smuggled
    // in through an address or a user name) is refused before anything is sent:
    // false with ERROR_INVALID_PARAMETER (87).
    bool SendCommand(std::string_view line, Secret secret = Secret::No);
    // Sends command lines, each followed by CR LF, in one write: a flight of pipelined commands,
    // or one. Each is checked as SendCommand checks its line, before anything is sent.
    bool SendLines(std::span<const std::string_view> lines, Secret secret);
    // Sends message data as it stands (header, body pieces, end of data).
    bool SendData(const char* data, std::size_t length);

    // Sends bytes as they stand, without the transcript.
    bool Transmit(const char* data, std::size_t length);

    // The stream under the conversation: a TCP connection, with TLS over it once secured.
    CTransport& Transport() { return *m_transport; }
    const CTransport& Transport() const { return *m_transport; }
    // Runs the conversation over transport from now on, in place of a TCP connection (a test's
    // connection in memory). It must outlive the conversation.
    void UseTransport(CTransport& transport) { m_transport = &transport; }

    bool m_connected = false;
    std::string m_lastReply;
    std::string m_helloName = "auto";
    DWORD m_replyTimeout = kDefaultReplyTimeout;
    DWORD m_wholeReplyTimeout = kDefaultWholeReplyTimeout;
    DWORD m_dataReplyTimeout = kDefaultDataReplyTimeout;
    std::int32_t m_lastReplyCode = 0;

    // What the server has sent that no command has asked for yet: what was read ahead with an
    // earlier reply and what waits on the connection now, taken off it (a few hundred bytes at
    // most) and shown in the transcript. Empty while the server is in step.
    std::string TakeUnasked();

    // How the reader takes replies: set for a stretch of the conversation by a ReplyMode.
    struct ReplyReading {
        // End a reply at its first final line; what follows is read again first by the next call:
        // the replies of a transaction (pipelined or not), the reply to STARTTLS.
        bool oneAtATime = false;
        // The reply to the end of data is awaited: the silence allowed is the data reply time-out.
        bool delivery = false;
        // An exchange the caller is not told of (a QUIT after a failure, a RSET, a cancelling
        // "*"): its replies and failures are read and passed over, so that the last reply and the
        // failure stay the ones that caused it.
        bool quiet = false;
    };
    // Turns one way of reading replies on while it lives; the one before comes back after it.
    class ReplyMode {
    public:
        ReplyMode(CSMTPConnection& connection, bool ReplyReading::*mode)
            : m_connection(connection), m_before(connection.m_reading)
        {
            connection.m_reading.*mode = true;
        }
        ~ReplyMode() { m_connection.m_reading = m_before; }
        ReplyMode(const ReplyMode&) = delete;
        ReplyMode& operator=(const ReplyMode&) = delete;

    private:
        CSMTPConnection& m_connection;
        const ReplyReading m_before;
    };
    // Keeps text the server sent as the last reply, with the code it starts with (0: none).
    void HoldAsReply(std::string_view text);
    // The failure of a step whose reply is not the one it needs, with the reply's code, enhanced
    // status and last line.
    SessionFailure WrongReply() const;
    // Puts the last reply, when one came, into a failure that the server's word belongs to.
    void AttachReply(SessionFailure& failure) const;
    // Records why the step at hand failed (unless it runs quietly); false.
    bool StepFails(SessionFailure failure);

    // Whether the last reader call ended with a complete reply (not a time-out or a close).
    bool m_replyArrived = false;
    ReplyReading m_reading;
    // Why the step that failed last failed: the reader's time-out or wrong reply, a send's
    // failure, a text refused. Cleared as each public call begins.
    SessionFailure m_fault;
    bool m_endOfDataSent = false;

private:
    // Runs one of the library's public calls. The outermost one that fails sets the thread's last
    // error from told (Publish); a call made inside another tells nothing, so that what a call
    // tries and gets over (a refused EHLO before HELO, a 251 that is no 250) does not show.
    template <typename Step>
    bool Publicly(const SessionFailure& told, Step step)
    {
        if (m_publicCalls++ == 0)
            m_fault = {};
        struct Leaving {
            int& calls;
            ~Leaving() { --calls; }
        } leaving{m_publicCalls};
        const bool ok = step();
        if (!ok && m_publicCalls == 1)
            Publish(told);
        return ok;
    }
    void Publish(const SessionFailure& failure);
    // ReadReply's work, which tells the thread nothing.
    bool ReceiveReply(char* buffer, std::int32_t capacity, const char* terminator, std::int32_t expectedCode,
                      char** grownBuffer, std::int32_t growthStep);

    void BeginSession(int port);
    bool Open(const SessionOptions& options);
    bool Connect(const std::string& host, int port, const std::string& localAddress);
    bool AwaitGreeting();
    bool SayHello(const char* verb, const char* helloName);
    // Starts TLS: at once after connecting, or over the plain text after the 220 to STARTTLS.
    bool SecureConnection(const TlsPolicy& policy, bool afterPlainText);
    bool StartTls(const TlsPolicy& policy);
    bool LogIn(const SessionOptions& options);
    // The exchange of one login mechanism after EHLO.
    bool Authenticate(AuthMechanism mechanism, const char* userName, const char* password);
    // Sends "*" to a server that awaits an answer the client will not give, and reads its
    // reply quietly: the reply and the failure that caused it stay the last ones. Returns false.
    bool CancelExchange();
    // Waits for 235 after the client's last answer; a further 334 is cancelled.
    bool AwaitLoginVerdict();
    // SendMail's transaction, its replies read one at a time.
    bool Transact(const CMailMessage& message);
    // One command of a transaction: its line, the stage it stands for, and the reply code that
    // accepts it (RCPT TO takes 251 and 252 as well).
    struct TransactionCommand {
        std::string line;
        SessionStage stage;
        std::int32_t accepts;
    };
    static std::vector<TransactionCommand> EnvelopeOf(const CMailMessage& message);
    // MAIL FROM, RCPT TO and DATA, in flights: all of them in one write with PIPELINING, else one
    // at a time. A flight is the commands of one write, their replies read in order after it;
    // the last flight is where commands that end a transaction otherwise would go (BDAT, a QUIT).
    // A refused transaction is reset, or, where the server took DATA all the same, abandoned
    // with the connection.
    bool SendEnvelope(const CMailMessage& message);
    // Waits for the reply of a transaction step; a wrong one or none fails the step.
    bool ExpectStepReply(std::int32_t code);
    // Whether the server has sent nothing that no command asked for. A reply that comes before
    // its command is out of step, and would be taken for that command's answer: the step fails
    // (OutOfStep), the failure says what (what: "the server replied before it had the message")
    // and shows it, and the connection is dropped, which inside the message text abandons the
    // transaction. An unasked 421 is the server closing the session, and is its reply.
    bool ExpectNothingUnasked(const std::string& what);
    // Waits for the reply to RCPT TO: 250, 251 (forwarded) or 252 (not verified) accept it.
    bool ExpectRecipientReply();
    // Resets a transaction the server refused, so that the session can send again; the refusal
    // stays the last reply and the failure.
    void ResetTransaction();
    // Runs an exchange whose outcome the caller is not told (a QUIT after a refusal, a RSET, a
    // cancelling "*"), quietly: the last reply, its code and the failure stay as they were.
    void Quietly(const std::function<void()>& exchange);
    void ChooseHelloName();
    bool SayQuit();
    // Ends the session after a failure while opening: QUIT when the server can still take one,
    // else the connection is dropped at once. The failure already recorded stays.
    void Abort(bool sayQuit);
    void DropConnection();

    void EnterStage(SessionStage stage);
    // Records the failure of the current stage: failure as it was built where it happened, or
    // the failure of the step that failed last.
    void Fail(SessionFailure failure);
    void Fail();
    void ReportLines(bool sent, std::string_view text);
    std::string Redact(std::string_view text) const;
    void RememberSecret(std::string_view secret);
    void ForgetSecrets();

    CNetworkTransport m_network;
    CTransport* m_transport = &m_network;
    EsmtpExtensions m_extensions;
    SessionFailure m_failure;
    int m_publicCalls = 0;
    bool m_failed = false;  // a failure is recorded since the session or the transaction began
    SessionStage m_stage = SessionStage::Connect;
    int m_port = 0;
    StageListener m_stageListener;
    Transcript m_transcript;
    std::vector<SecretText> m_secrets;  // what the transcript and the failure never show, longest first
    std::string m_sentPartial;           // message data sent since its last line end, for the transcript
};
