// Sessions with an account against a server in memory, or a scripted peer on loopback where TLS
// is tried, for what no real server does on purpose: bytes injected after STARTTLS, TLS where a
// greeting was due, pipelined refusals, echoed secrets.
#include "smtp/explain_failure.h"
#include "tests/smtp/sms_message.h"
#include "tests/smtp/test_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillo::test;
using Peer = ScriptedPeer;

namespace {

const Script kGreeting = {Peer::Send("220 ready\r\n")};
// RFC 2195's challenge for tim / tanstaaftanstaaf, and the answers to it.
const Script kCramMd5 = Steps({Peer::Answer("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"),
                               Peer::Answer("235 2.7.0 ok\r\n")});

// The options of an account on the scripted peer on loopback or on the server in memory.
template <typename Server>
SessionOptions Options(const Server& peer, TransportSecurity security, AuthMechanism login)
{
    SessionOptions options;
    options.host = "127.0.0.1";
    options.port = peer.Port();
    options.security = security;
    options.login = login;
    options.user = "tim";
    options.password = "tanstaaftanstaaf";
    return options;
}

// Every byte the client sent after its first line (EHLO or HELO).
template <typename Server>
std::string AfterHello(Server& peer)
{
    EXPECT_TRUE(peer.WaitUntilClientCloses());
    const std::string all = peer.Received();
    return all.substr(std::min(all.size(), all.find("\r\n") + 2));
}

// Plain text after the 220 to STARTTLS ends the session without a QUIT. In the same write as the
// 220, someone may have put words in the server's mouth before TLS: the injected text is
// reported, not dropped. After the client's TLS hello, the server did not start the TLS it agreed
// to: said as such, not as a server that wants STARTTLS chosen.
TEST(SessionPolicy, PlainTextAfterTheStartTlsReplyEndsTheSession)
{
    const struct {
        const char* name;
        Script afterStartTls;
        SessionStage stage;
        FailureCause cause;
        std::string detail;
        std::string explanation;  // empty: any
    } cases[] = {
        {"in the same write", {Peer::Send("220 go\r\n250 injected\r\n")}, SessionStage::StartTls, FailureCause::Injection,
         "the server sent more after its 220 to STARTTLS, in plain text: \"250 injected\"", ""},
        {"50 ms after the TLS hello",
         {Peer::Send("220 go\r\n"), Peer::ReadBytes(1), Peer::Pause(50), Peer::Send("250 plain as ever\r\n")},
         SessionStage::TlsHandshake, FailureCause::TlsNotStarted,
         "the server answered the TLS handshake in plain text after its 220 to STARTTLS",
         "the server agreed to STARTTLS but did not start TLS: it answered the TLS handshake in plain text; the "
         "session was ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(Steps({kGreeting, Peer::Answer("250-peer\r\n250 STARTTLS\r\n"), {Peer::ReadLine()}, c.afterStartTls}));
        CSMTPConnection connection;
        connection.SetReplyTimeout(10000);
        EXPECT_FALSE(connection.OpenSession(Options(peer, TransportSecurity::StartTls, NoLogin)));
        const SessionFailure& failure = connection.LastFailure();
        EXPECT_EQ(failure.stage, c.stage);
        EXPECT_EQ(failure.cause, c.cause);
        EXPECT_EQ(failure.LastError(), 0x80090326u);
        EXPECT_EQ(failure.detail, c.detail);
        if (c.explanation.empty()) {
            EXPECT_NE(ExplainFailure(failure), "");
        } else {
            EXPECT_EQ(ExplainFailure(failure), c.explanation);
        }
        EXPECT_FALSE(connection.IsConnected());
        const std::string sent = AfterHello(peer);
        EXPECT_EQ(sent.substr(0, 10), "STARTTLS\r\n");
        EXPECT_EQ(sent.find("QUIT"), std::string::npos);
    }
}

// A server that waits for a TLS hello and answers in TLS records where a greeting was due.
TEST(SessionPolicy, TlsWhereAGreetingWasDueMeansTlsFromTheStart)
{
    MemoryPeer peer({Peer::Send(std::string("\x15\x03\x03\x00\x02\x02\x46", 7)), Peer::Pause(600)});
    TestConnection connection(peer);
    connection.SetReplyTimeout(300);
    EXPECT_FALSE(connection.OpenSession(Options(peer, TransportSecurity::StartTls, NoLogin)));
    EXPECT_EQ(connection.LastFailure().stage, SessionStage::Greeting);
    EXPECT_EQ(connection.LastFailure().cause, FailureCause::TlsExpected);
    EXPECT_EQ(ExplainFailure(connection.LastFailure()),
              "port " + std::to_string(peer.Port()) + " expects TLS from the start; choose TLS");
    EXPECT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Received(), "");  // no QUIT in plain text to a TLS server
}

// No security and no login is the HELO session of old, byte for byte.
TEST(SessionPolicy, PlainOptionsAreTheHeloSession)
{
    for (const bool withOptions : {true, false}) {
        MemoryPeer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("221 bye\r\n")}));
        TestConnection connection(peer);
        const bool opened = withOptions
                                ? connection.OpenSession(Options(peer, TransportSecurity::None, NoLogin))
                                : connection.OpenSession("127.0.0.1", NoLogin, nullptr, nullptr, peer.Port(), nullptr);
        EXPECT_TRUE(opened);
        EXPECT_EQ(connection.GetLastReply(), "250 hello");
        EXPECT_TRUE(connection.CloseSession());
        EXPECT_TRUE(peer.WaitUntilClientCloses());
        EXPECT_EQ(peer.Received(), "HELO " + connection.GetHelloName() + "\r\nQUIT\r\n");
    }
}

// Pipelined replies are judged in order and the first refusal decides. When the server took
// DATA although the sender or a recipient was refused, the end of data would deliver the message
// to the recipients it took: the connection is dropped instead, inside the message text, which
// makes the server abandon the transaction. The explanation says which was refused.
TEST(SessionPolicy, PipelinedRefusalKeepsTheFirstRefusedReply)
{
    struct Case {
        const char* name;
        std::string replies;  // to MAIL FROM, two RCPT TO and DATA, in one write
        SessionStage stage;
        std::string lastReply;
        bool stillOpen;
        std::string explanation;
    };
    const Case cases[] = {
        {"recipient refused, DATA taken", "250 ok\r\n550 5.1.1 no such user\r\n250 ok\r\n354 go\r\n",
         SessionStage::Recipient, "550 5.1.1 no such user", false, "a recipient was refused, so the message went to no one"},
        {"recipient refused, DATA refused", "250 ok\r\n550 5.1.1 no such user\r\n250 ok\r\n554 no recipients\r\n",
         SessionStage::Recipient, "550 5.1.1 no such user", true, ""},
        {"sender refused", "553 5.1.8 bad sender\r\n503 no\r\n503 no\r\n503 no\r\n", SessionStage::MailFrom,
         "553 5.1.8 bad sender", true, ""},
        {"sender refused, DATA taken", "553 5.1.8 bad sender\r\n503 no\r\n503 no\r\n354 go\r\n", SessionStage::MailFrom,
         "553 5.1.8 bad sender", false, "the sender was refused, so the message went to no one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A transaction still open is reset before the QUIT; an abandoned one ends with the connection.
        MemoryPeer peer(Steps({kGreeting, Peer::Answer("250-peer\r\n250-PIPELINING\r\n250 AUTH CRAM-MD5\r\n"), kCramMd5,
                               {Peer::ReadUntil("DATA\r\n"), Peer::Send(c.replies)},
                               c.stillOpen ? Peer::Answer("250 flushed\r\n") : Script{}, Peer::Answer("221 bye\r\n")}));
        TestConnection connection(peer);
        connection.SetReplyTimeout(10000);
        ASSERT_TRUE(connection.OpenSession(Options(peer, TransportSecurity::None, CramMd5)));
        CMailMessage message;
        FillSmsMessage(message, "text");
        EXPECT_FALSE(connection.SendMail(message));
        EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
        EXPECT_EQ(connection.GetLastReply(), c.lastReply);
        EXPECT_EQ(connection.LastFailure().stage, c.stage);
        EXPECT_EQ(connection.LastFailure().reply, c.lastReply);
        EXPECT_EQ(connection.LastFailure().cause, c.stillOpen ? FailureCause::ServerReply : FailureCause::Abandoned);
        EXPECT_EQ(ExplainFailure(connection.LastFailure()), c.explanation);
        EXPECT_EQ(connection.IsConnected(), c.stillOpen);
        EXPECT_EQ(connection.CloseSession(), c.stillOpen);
        const std::string sent = AfterHello(peer);
        EXPECT_EQ(sent.substr(sent.find("MAIL FROM:")),
                  "MAIL FROM:<me@example.org>\r\nRCPT TO:<5551234@sms.example.net>\r\nRCPT TO:<me@example.org>\r\n"
                  "DATA\r\n" +
                      std::string(c.stillOpen ? "RSET\r\nQUIT\r\n" : ""));
    }
}

// A reply that comes before its command would be taken for that command's answer: an early 250
// after the 354 for the answer to the end of data, which would report as sent a message the
// server then refuses. It ends the session without the end of data, as a protocol error; a 421
// is the server closing the session, and is its reply.
TEST(SessionPolicy, RepliesBeforeTheirCommandEndTheSession)
{
    const Script pipelining = Steps({kGreeting, Peer::Answer("250-peer\r\n250-PIPELINING\r\n250 AUTH CRAM-MD5\r\n"), kCramMd5});
    const Script oneByOne = Steps({kGreeting, Peer::Answer("250-peer\r\n250 AUTH CRAM-MD5\r\n"), kCramMd5,
                                   Peer::Answer("250 ok\r\n"), Peer::Answer("250 ok\r\n"), Peer::Answer("250 ok\r\n")});
    const Script refusedLater = {Peer::ReadUntil("\r\n.\r\n"), Peer::Send("554 5.7.1 message rejected\r\n")};
    std::string large;  // more than loopback's buffers hold: the server can answer while it arrives
    while (large.size() < 20 * 1024 * 1024)
        large += std::string(76, 'x') + "\n";
    struct Case {
        const char* name;
        Script script;
        std::string text;
        int delivered;  // messages sent well before the one that fails
        SessionStage stage;
        FailureCause cause;
        std::string detail;
        std::string reply;
    };
    const Case cases[] = {
        {"pipelined, a 250 in the packet of the 354",
         Steps({pipelining, {Peer::ReadUntil("DATA\r\n"), Peer::Send("250 ok\r\n250 ok\r\n250 ok\r\n354 go\r\n250 2.0.0 queued\r\n")},
                refusedLater}),
         "text", 0, SessionStage::Data, FailureCause::OutOfStep,
         "the server replied before it had the message: \"250 2.0.0 queued\"", "250 2.0.0 queued"},
        {"one by one, a 250 in the packet of the 354",
         Steps({oneByOne, Peer::Answer("354 go\r\n250 2.0.0 queued\r\n"), refusedLater}), "text", 0, SessionStage::Data,
         FailureCause::OutOfStep, "the server replied before it had the message: \"250 2.0.0 queued\"", "250 2.0.0 queued"},
        {"a 250 while the message arrives",
         Steps({oneByOne, Peer::Answer("354 go\r\n"), {Peer::ReadBytes(1000), Peer::Send("250 2.0.0 queued\r\n"),
                                                           Peer::ReadBytes(large.size() * 2)}}),
         large, 0, SessionStage::Data, FailureCause::OutOfStep,
         "the server replied before it had the whole message: \"250 2.0.0 queued\"", "250 2.0.0 queued"},
        {"a second reply with the one to the end of data, before the next MAIL FROM",
         Steps({oneByOne, Peer::Answer("354 go\r\n"), {Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n250 queued again\r\n")}}),
         "text", 1, SessionStage::MailFrom, FailureCause::OutOfStep,
         "the server sent a reply that no command asked for: \"250 queued again\"", "250 queued again"},
        {"a 421 in the packet of the 354", Steps({oneByOne, Peer::Answer("354 go\r\n421 4.4.2 closing\r\n")}), "text", 0,
         SessionStage::Data, FailureCause::ServerReply, "", "421 4.4.2 closing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPeer peer(c.script);
        TestConnection connection(peer);
        connection.SetReplyTimeout(10000);
        ASSERT_TRUE(connection.OpenSession(Options(peer, TransportSecurity::None, CramMd5)));
        CMailMessage message;
        FillSmsMessage(message, c.text);
        for (int i = 0; i < c.delivered; ++i)
            EXPECT_TRUE(connection.SendMail(message));
        EXPECT_FALSE(connection.SendMail(message));
        EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
        const SessionFailure& failure = connection.LastFailure();
        EXPECT_EQ(failure.stage, c.stage);
        EXPECT_EQ(failure.cause, c.cause);
        EXPECT_EQ(failure.detail, c.detail);
        EXPECT_EQ(failure.reply, c.reply);
        EXPECT_EQ(connection.GetLastReply(), c.reply);
        EXPECT_FALSE(connection.EndOfDataSent());
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_TRUE(peer.WaitUntilClientCloses());
        const std::string sent = AfterHello(peer);
        EXPECT_EQ(sent.find("\r\n.\r\n"), c.delivered == 0 ? std::string::npos : sent.rfind("\r\n.\r\n"));
        EXPECT_EQ(sent.find("QUIT"), std::string::npos);
    }
}

// Pipelined replies of 251 (forwarded) and 252 (not verified) accept their recipients.
TEST(SessionPolicy, PipelinedRecipientsAcceptedWith251And252)
{
    MemoryPeer peer(Steps({kGreeting, Peer::Answer("250-peer\r\n250-PIPELINING\r\n250 AUTH CRAM-MD5\r\n"), kCramMd5,
                           {Peer::ReadUntil("DATA\r\n"),
                            Peer::Send("250 ok\r\n251 2.1.5 will forward\r\n252 2.1.5 will try\r\n354 go\r\n"),
                            Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n")},
                           Peer::Answer("221 bye\r\n")}));
    TestConnection connection(peer);
    connection.SetReplyTimeout(10000);
    ASSERT_TRUE(connection.OpenSession(Options(peer, TransportSecurity::None, CramMd5)));
    CMailMessage message;
    FillSmsMessage(message, "text");
    EXPECT_TRUE(connection.SendMail(message)) << connection.GetLastReply();
    EXPECT_EQ(connection.GetLastReply(), "250 queued");
    EXPECT_TRUE(connection.CloseSession());
}

// The password and its base64 are masked wherever they show, however short the password: in
// what the client sends and in a server reply that echoes them, in the transcript and in the
// failure.
TEST(SessionPolicy, EchoedSecretsAreMasked)
{
    const struct {
        const char* password;
        const char* base64;
    } cases[] = {{"tanstaaftanstaaf", "dGFuc3RhYWZ0YW5zdGFhZg=="}, {"a1b", "YTFi"}, {"x", "eA=="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        MemoryPeer peer(Steps({kGreeting, Peer::Answer("250-peer\r\n250 AUTH LOGIN\r\n"),
                               Peer::Answer("334 VXNlcm5hbWU6\r\n"), Peer::Answer("334 UGFzc3dvcmQ6\r\n"),
                               Peer::Answer(std::string("535 5.7.8 no: ") + c.base64 + " is not " + c.password + "\r\n"),
                               Peer::Answer("221 bye\r\n")}));
        std::vector<std::string> transcript;
        TestConnection connection(peer);
        connection.SetReplyTimeout(10000);
        connection.SetTranscript([&](bool sent, std::string_view line) {
            transcript.push_back((sent ? "C: " : "S: ") + std::string(line));
        });
        EXPECT_FALSE(connection.OpenSession(WithLogin(PlainSession(peer.Port()), Login, "tim", c.password)));
        EXPECT_EQ(connection.LastFailure().reply, "535 5.7.8 no: ******** is not ********");
        EXPECT_EQ(connection.LastFailure().enhancedStatus, "5.7.8");
        const std::vector<std::string> expected = {
            "S: 220 ready", "C: EHLO " + connection.GetHelloName(), "S: 250-peer", "S: 250 AUTH LOGIN", "C: AUTH LOGIN",
            "S: 334 VXNlcm5hbWU6", "C: ********", "S: 334 UGFzc3dvcmQ6", "C: ********",
            "S: 535 5.7.8 no: ******** is not ********", "C: QUIT", "S: 221 bye"};
        EXPECT_EQ(transcript, expected);
    }
}

}  // namespace
