// Sessions with an account against a real server that speaks TLS: npm's smtp-server on loopback
// with implicit TLS or STARTTLS and certificates made for the run, judged by what the server
// itself received.
#include "smtp/explain_failure.h"
#include "smtp/smtp_connection.h"
#include "tests/smtp/sms_message.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/node_smtp_server.h"
#include "tests/support/test_certificates.h"

#include "mime/base64_codec.h"
#include "mime/mail_message.h"
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using quillo::test::NodeSmtpServer;
using quillo::test::TestCertificates;
using Tls = NodeSmtpServer::Tls;

namespace {

constexpr const char* kUser = "alice@example.test";
constexpr const char* kPassword = "p4ss:w0rd/with spaces";
using quillo::test::kFrom;
using quillo::test::kTo;
constexpr const char* kText = "Running late.\n.see you at 6";

std::string Base64(const std::string& bytes)
{
    CBase64Codec codec;
    codec.EncodeBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return codec.GetBase64Text();
}

// One Message-ID for every message, so that a stored one compares whole with another composed alike.
void FillMessage(CMailMessage& message)
{
    quillo::test::FillSmsMessage(message, kText);
    message.messageId = "<sms@example.org>";
}

// What the server keeps of that message: the header, which ends with its empty line, and the
// text as sent, with the doubled period undone.
std::string ExpectedData(const CMailMessage& message)
{
    return message.ComposeHeader() + "Running late.\r\n.see you at 6\r\n";
}

class AccountSession : public testing::Test {
protected:
    static void SetUpTestSuite() { s_certificates = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certificates.reset(); }

    static NodeSmtpServer::Options Server(Tls tls, const std::string& certificate = "server")
    {
        NodeSmtpServer::Options options;
        options.tls = tls;
        options.certificate = s_certificates->Certificate(certificate);
        options.key = s_certificates->Key(certificate);
        options.user = kUser;
        options.password = kPassword;
        return options;
    }

    static SessionOptions Account(const NodeSmtpServer& server, TransportSecurity security, AuthMechanism login,
                                  const std::string& host = "localhost")
    {
        SessionOptions options;
        options.host = host;
        options.port = server.Port();
        options.security = security;
        options.trustFile = s_certificates->TrustFile();
        options.login = login;
        options.user = kUser;
        options.password = kPassword;
        return options;
    }

    // Everything the server read, as one text, and whether any of it came inside TLS.
    static std::string AllReceived(const NodeSmtpServer& server, bool* anyInsideTls = nullptr)
    {
        std::string all;
        for (const auto& chunk : server.Received()) {
            all += chunk.text;
            if (anyInsideTls != nullptr && chunk.secure)
                *anyInsideTls = true;
        }
        return all;
    }

    static std::unique_ptr<TestCertificates> s_certificates;
};

std::unique_ptr<TestCertificates> AccountSession::s_certificates;

// Over STARTTLS (checked against the name localhost) and over implicit TLS (checked against the
// address 127.0.0.1), every login sends the message whole; the server saw it inside TLS under
// the user's login, and the transcript never shows the password or a login payload.
TEST_F(AccountSession, SendsWholeOverEachSecurityWithEachLogin)
{
    const std::vector<std::string> secrets = {kPassword, Base64(kPassword),
                                              Base64(std::string("\0", 1) + kUser + '\0' + kPassword)};
    struct Mode {
        Tls tls;
        TransportSecurity security;
        const char* host;
    };
    for (const Mode mode : {Mode{Tls::StartTls, TransportSecurity::StartTls, "localhost"},
                            Mode{Tls::Implicit, TransportSecurity::Tls, "127.0.0.1"}}) {
        NodeSmtpServer server(Server(mode.tls));
        std::string expectedLogins;
        const std::pair<AuthMechanism, const char*> logins[] = {
            {AuthPlain, "PLAIN"}, {Login, "LOGIN"},
            {CramMd5, "CRAM-MD5"}, {ChooseLogin, "PLAIN"}};
        for (const auto& [login, name] : logins) {
            SCOPED_TRACE(std::string(mode.host) + " " + name);
            std::vector<std::string> transcript;
            CSMTPConnection connection;
            connection.SetReplyTimeout(20000);
            connection.SetTranscript([&](bool sent, std::string_view line) {
                transcript.push_back((sent ? "C: " : "S: ") + std::string(line));
            });
            CMailMessage message;
            FillMessage(message);
            ASSERT_TRUE(connection.OpenSession(Account(server, mode.security, login, mode.host)))
                << ExplainFailure(connection.LastFailure()) << " / " << connection.LastFailure().reply;
            EXPECT_TRUE(connection.IsSecured());
            EXPECT_TRUE(connection.Extensions().OffersLogin("CRAM-MD5"));
            EXPECT_FALSE(connection.Extensions().startTls);  // the list from inside TLS
            ASSERT_TRUE(connection.SendMail(message)) << connection.GetLastReply();
            EXPECT_TRUE(connection.CloseSession());
            expectedLogins += std::string("login ") + name + " " + kUser + " ok\n";

            ASSERT_FALSE(transcript.empty());
            EXPECT_EQ(transcript.front().substr(0, 6), "S: 220");
            for (const std::string& line : transcript) {
                for (const std::string& secret : secrets)
                    EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
            EXPECT_NE(std::find(transcript.begin(), transcript.end(), "C: Running late."), transcript.end());
            if (login == AuthPlain) {
                EXPECT_NE(std::find(transcript.begin(), transcript.end(), "C: AUTH PLAIN ********"), transcript.end());
            }
        }
        const auto messages = server.Messages();
        ASSERT_EQ(messages.size(), 4u);
        CMailMessage sent;
        FillMessage(sent);
        for (const auto& stored : messages) {
            EXPECT_EQ(stored.data, ExpectedData(sent));
            EXPECT_EQ(stored.rcptTos, (std::vector<std::string>{kTo, kFrom}));
            EXPECT_EQ(stored.user, kUser);
            EXPECT_TRUE(stored.secure);
        }
        EXPECT_EQ(server.Logins(), expectedLogins);
    }
}

// A wrong password is refused with the server's 535, which the explanation names; the failure
// never holds the password.
TEST_F(AccountSession, WrongPasswordIsExplained)
{
    NodeSmtpServer server(Server(Tls::StartTls));
    SessionOptions options = Account(server, TransportSecurity::StartTls, AuthPlain);
    options.password = "wrong";
    CSMTPConnection connection;
    connection.SetReplyTimeout(20000);
    EXPECT_FALSE(connection.OpenSession(options));
    const SessionFailure& failure = connection.LastFailure();
    EXPECT_EQ(failure.stage, SessionStage::Login);
    EXPECT_EQ(failure.replyCode, 535);
    EXPECT_EQ(failure.reply.substr(0, 4), "535 ");
    EXPECT_EQ(failure.reply.find("wrong"), std::string::npos);
    EXPECT_EQ(ExplainFailure(failure), "wrong user name or password");
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(server.Logins(), std::string("login PLAIN ") + kUser + " refused\n");
}

// A certificate for another name, an expired one and one from an untrusted authority are
// refused with their reason and fingerprint, and the server reads nothing after the handshake.
TEST_F(AccountSession, FaultyCertificatesAreRefusedAndNothingFollowsTheHandshake)
{
    struct Case {
        const char* certificate;
        Tls tls;
        const char* reason;
        DWORD error;
    };
    const Case cases[] = {
        {"other", Tls::Implicit, "the certificate is for other.example, not localhost", 0x80090322},
        {"expired", Tls::Implicit, "the certificate has expired (on 2021-01-01)", 0x80090328},
        {"untrusted", Tls::Implicit, "the certificate is not signed by a trusted authority", 0x80090325},
        {"other", Tls::StartTls, "the certificate is for other.example, not localhost", 0x80090322},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + (c.tls == Tls::Implicit ? " implicit" : " starttls"));
        NodeSmtpServer server(Server(c.tls, c.certificate));
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        const auto security = c.tls == Tls::Implicit ? TransportSecurity::Tls : TransportSecurity::StartTls;
        EXPECT_FALSE(connection.OpenSession(Account(server, security, AuthPlain)));
        const SessionFailure& failure = connection.LastFailure();
        EXPECT_EQ(failure.stage, SessionStage::TlsHandshake);
        EXPECT_EQ(failure.cause, FailureCause::Certificate);
        EXPECT_EQ(failure.LastError(), c.error);
        EXPECT_EQ(failure.detail, c.reason);
        EXPECT_EQ(failure.fingerprint, s_certificates->Fingerprint(c.certificate));
        EXPECT_EQ(ExplainFailure(failure), "the server's certificate was refused: " + std::string(c.reason) +
                                               " (SHA-256 fingerprint " + failure.fingerprint + ")");
        EXPECT_FALSE(connection.IsConnected());
        bool insideTls = false;
        const std::string received = AllReceived(server, &insideTls);
        EXPECT_FALSE(insideTls) << received;
        EXPECT_EQ(received, c.tls == Tls::Implicit ? "" : "EHLO " + quillo::test::ExpectedHelloName() + "\r\nSTARTTLS\r\n");
    }
}

// A pinned fingerprint trusts that certificate whatever signed it, and no other.
TEST_F(AccountSession, PinnedFingerprintTrustsThatCertificateOnly)
{
    NodeSmtpServer server(Server(Tls::Implicit, "untrusted"));
    for (const char* pinned : {"untrusted", "server"}) {
        SCOPED_TRACE(pinned);
        SessionOptions options = Account(server, TransportSecurity::Tls, AuthPlain);
        options.fingerprint = s_certificates->Fingerprint(pinned);
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        const bool accepted = std::string(pinned) == "untrusted";
        EXPECT_EQ(connection.OpenSession(options), accepted);
        if (!accepted) {
            EXPECT_EQ(connection.LastFailure().detail, "the certificate is not the pinned one");
            EXPECT_EQ(connection.LastFailure().fingerprint, s_certificates->Fingerprint("untrusted"));
        }
    }
}

// A trust file may hold the server's own certificate in place of an authority, as msmtp and curl
// take it: that certificate ends the chain, self-signed or not. Its name and dates still count,
// and it trusts no other certificate.
TEST_F(AccountSession, ATrustFileOfTheServersOwnCertificateEndsTheChain)
{
    const struct {
        const char* served;
        const char* trusted;
        const char* refusal;  // empty: the session opens
    } cases[] = {
        {"selfsigned", "selfsigned", ""},
        {"server", "server", ""},  // signed by an authority the file does not hold
        {"other", "other", "the certificate is for other.example, not localhost"},
        {"expired", "expired", "the certificate has expired (on 2021-01-01)"},
        {"untrusted", "selfsigned", "the certificate is not signed by a trusted authority"},
        {"selfsigned", "ca", "the certificate is self-signed and not trusted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.served) + " trusting " + c.trusted);
        NodeSmtpServer server(Server(Tls::Implicit, c.served));
        SessionOptions options = Account(server, TransportSecurity::Tls, AuthPlain);
        options.trustFile = s_certificates->Certificate(c.trusted);
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        EXPECT_EQ(connection.OpenSession(options), *c.refusal == '\0');
        EXPECT_EQ(connection.LastFailure().detail, c.refusal);
    }
}

// When TLS is chosen there is no way back to plain text: a server that does not offer
// STARTTLS gets nothing but EHLO and QUIT.
TEST_F(AccountSession, ServerWithoutStartTlsIsRefused)
{
    NodeSmtpServer::Options hidden = Server(Tls::StartTls);
    hidden.hideStartTls = true;
    NodeSmtpServer server(hidden);
    CSMTPConnection connection;
    connection.SetReplyTimeout(20000);
    EXPECT_FALSE(connection.OpenSession(Account(server, TransportSecurity::StartTls, AuthPlain)));
    EXPECT_EQ(connection.LastFailure().stage, SessionStage::StartTls);
    EXPECT_EQ(connection.LastFailure().cause, FailureCause::NoStartTls);
    EXPECT_EQ(connection.LastFailure().detail, "server does not offer STARTTLS");
    EXPECT_EQ(connection.LastFailure().replyCode, 0);
    EXPECT_EQ(AllReceived(server), "EHLO " + quillo::test::ExpectedHelloName() + "\r\nQUIT\r\n");
}

// PLAIN and LOGIN never go out without TLS: asked for by name they are refused before
// connecting; chosen from the server's list, CRAM-MD5 is taken when the server offers it, and
// the session ends before any AUTH when it offers only PLAIN and LOGIN.
TEST_F(AccountSession, PasswordsNeverGoOutWithoutTls)
{
    struct Case {
        AuthMechanism login;
        const char* methods;
        bool opened;
        const char* logins;  // what the server saw
        FailureCause cause;
    };
    const Case cases[] = {
        {AuthPlain, "PLAIN,LOGIN,CRAM-MD5", false, "", FailureCause::PasswordWithoutTls},
        {Login, "PLAIN,LOGIN,CRAM-MD5", false, "", FailureCause::PasswordWithoutTls},
        {ChooseLogin, "PLAIN,LOGIN", false, "", FailureCause::PasswordWithoutTls},
        {ChooseLogin, "PLAIN,LOGIN,CRAM-MD5", true, "login CRAM-MD5 alice@example.test ok\n",
         FailureCause::None},
        {CramMd5, "PLAIN,LOGIN", false, "", FailureCause::NoLogin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.methods) + " " + std::to_string(static_cast<int>(c.login)));
        NodeSmtpServer::Options plain = Server(Tls::Off);
        plain.methods = c.methods;
        NodeSmtpServer server(plain);
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        EXPECT_EQ(connection.OpenSession(Account(server, TransportSecurity::None, c.login)), c.opened);
        EXPECT_FALSE(connection.IsSecured());
        connection.CloseSession();
        if (!c.opened) {
            EXPECT_EQ(connection.LastFailure().stage, SessionStage::Login);
            EXPECT_EQ(connection.LastFailure().cause, c.cause);
        }
        EXPECT_EQ(server.Logins(), c.logins);
        EXPECT_EQ(AllReceived(server).find("AUTH PLAIN"), std::string::npos);
        EXPECT_EQ(AllReceived(server).find("AUTH LOGIN"), std::string::npos);
    }
}

// With PIPELINING the envelope (MAIL FROM, every RCPT TO, DATA) reaches the server in one
// read; without it, one command at a time.
TEST_F(AccountSession, PipeliningSendsTheEnvelopeInOneWrite)
{
    for (const bool pipelining : {true, false}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "no PIPELINING");
        NodeSmtpServer::Options options = Server(Tls::StartTls);
        options.hidePipelining = !pipelining;
        NodeSmtpServer server(options);
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        ASSERT_TRUE(connection.OpenSession(Account(server, TransportSecurity::StartTls, AuthPlain)));
        EXPECT_EQ(connection.Extensions().pipelining, pipelining);
        CMailMessage message;
        FillMessage(message);
        message.AppendRecipient(CMailAddress("copy@example.net"), KindCc);
        ASSERT_TRUE(connection.SendMail(message)) << connection.GetLastReply();
        EXPECT_TRUE(connection.CloseSession());

        std::string envelopeChunk;
        for (const auto& chunk : server.Received()) {
            if (chunk.text.find("MAIL FROM:") != std::string::npos)
                envelopeChunk = chunk.text;
        }
        const std::string envelope = "MAIL FROM:<me@example.org>\r\nRCPT TO:<5551234@sms.example.net>\r\n"
                                     "RCPT TO:<copy@example.net>\r\nRCPT TO:<me@example.org>\r\nDATA\r\n";
        EXPECT_EQ(envelopeChunk, pipelining ? envelope : "MAIL FROM:<me@example.org>\r\n");
        ASSERT_TRUE(server.WaitForMessages(1));
        EXPECT_EQ(server.Messages()[0].rcptTos,
                  (std::vector<std::string>{kTo, "copy@example.net", kFrom}));
    }
}

// A greeting longer than the reader's first buffer arrives in one TLS record: the rest of it
// waits inside TLS, not on the socket, and the reader must take it from there.
TEST_F(AccountSession, ReplyBufferedInsideTlsIsReadAtOnce)
{
    NodeSmtpServer::Options options = Server(Tls::Implicit);
    options.banner = std::string(6000, 'x');
    NodeSmtpServer server(options);
    CSMTPConnection connection;
    connection.SetReplyTimeout(3000);  // a reader that waited on the socket would run out of it
    ASSERT_TRUE(connection.OpenSession(Account(server, TransportSecurity::Tls, NoLogin)))
        << ExplainFailure(connection.LastFailure());
    EXPECT_TRUE(connection.CloseSession());
}

// Choosing the wrong security for a port is named as such: TLS against a server that greets
// in plain text, STARTTLS (or none) against one that waits for a TLS hello.
TEST_F(AccountSession, PortAndSecurityMismatchesAreNamed)
{
    struct Case {
        Tls server;
        TransportSecurity chosen;
        DWORD replyTimeout;
        SessionStage stage;
        FailureCause cause;
        std::string explanation;  // "%d" for the port
    };
    const Case cases[] = {
        {Tls::StartTls, TransportSecurity::Tls, 20000, SessionStage::TlsHandshake, FailureCause::PlainTextServer,
         "this server starts in plain text; choose STARTTLS"},
        {Tls::Implicit, TransportSecurity::StartTls, 500, SessionStage::Greeting, FailureCause::TlsExpected,
         "the server sent no greeting; if port %d expects TLS from the start, choose TLS"},
    };
    for (const Case& c : cases) {
        NodeSmtpServer server(Server(c.server));
        CSMTPConnection connection;
        connection.SetReplyTimeout(c.replyTimeout);
        EXPECT_FALSE(connection.OpenSession(Account(server, c.chosen, AuthPlain)));
        EXPECT_EQ(connection.LastFailure().stage, c.stage);
        EXPECT_EQ(connection.LastFailure().cause, c.cause);
        std::string explanation = c.explanation;
        if (const auto at = explanation.find("%d"); at != std::string::npos)
            explanation.replace(at, 2, std::to_string(server.Port()));
        EXPECT_EQ(ExplainFailure(connection.LastFailure()), explanation);
        EXPECT_FALSE(connection.IsConnected());
        // No command went out in the wrong protocol (a TLS hello may have).
        EXPECT_EQ(AllReceived(server).find("EHLO"), std::string::npos);
    }
}

// The stages of a whole send, as a window would show them.
TEST_F(AccountSession, ReportsEachStageAsItBegins)
{
    NodeSmtpServer server(Server(Tls::StartTls));
    std::vector<SessionStage> stages;
    CSMTPConnection connection;
    connection.SetReplyTimeout(20000);
    connection.SetStageListener([&](SessionStage stage) { stages.push_back(stage); });
    ASSERT_TRUE(connection.OpenSession(Account(server, TransportSecurity::StartTls, ChooseLogin)));
    CMailMessage message;
    FillMessage(message);
    ASSERT_TRUE(connection.SendMail(message));
    EXPECT_TRUE(connection.CloseSession());
    using S = SessionStage;
    EXPECT_EQ(stages, (std::vector<S>{S::Connect, S::Greeting, S::Hello, S::StartTls, S::TlsHandshake, S::Hello,
                                      S::Login, S::MailFrom, S::Recipient, S::Recipient, S::Data, S::EndOfData,
                                      S::Quit}));
}

}  // namespace
