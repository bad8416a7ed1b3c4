// The SMTP session against a scripted peer and against a real server on loopback.
#include "tests/smtp/test_connection.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/smtp_sink.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace quillo::test;
using Peer = ScriptedPeer;

namespace {

// Most scripts start with this single step, so the client's first read gets a 220 greeting; Steps
// joins it to the replies that follow.
const Script kGreeting = {Peer::Send("220 ready\r\n")};
// A value past the login mechanisms there are.
constexpr auto kUnknownMechanism = static_cast<AuthMechanism>(99);

// A connection that has never opened a session: hello name "auto", an empty last reply with code
// 0, a 60000 ms (one minute) reply timeout, not connected, and ExtensionHook answering true.
TEST(Session, NewConnectionDefaults)
{
    CSMTPConnection connection;
    EXPECT_EQ(connection.GetHelloName(), "auto");
    EXPECT_EQ(connection.GetLastReply(), "");
    EXPECT_EQ(connection.GetLastReplyCode(), 0);
    EXPECT_EQ(connection.GetReplyTimeout(), 60000u);
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_TRUE(connection.ExtensionHook(1, 2));
}

TEST(Session, GreetsWithHeloUnderTheQualifiedNameOrAnAddressLiteral)
{
    Peer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("221 bye\r\n")}));
    {
        CSMTPConnection connection;
        ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
        EXPECT_TRUE(connection.IsConnected());
        EXPECT_EQ(connection.GetHelloName(), ExpectedHelloName());
        EXPECT_EQ(connection.GetLastReply(), "250 hello");
        EXPECT_TRUE(connection.CloseSession());
        EXPECT_EQ(connection.GetLastReply(), "221 bye");
        EXPECT_FALSE(connection.IsConnected());
    }
    // The object was destroyed at the end of the block after CloseSession, so this exact text
    // shows that destruction after a close sent no second QUIT.
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Received(), "HELO " + ExpectedHelloName() + "\r\nQUIT\r\n");
}

// The caller learns why the server refused, not how it took the QUIT that followed.
TEST(Session, RefusedGreetingSendsQuitClosesAndKeepsTheRefusal)
{
    // There is no kGreeting step: the peer's first line is the 554, so the greeting itself is the
    // refusal. The client still sends QUIT and reads the 221, but the 554 stays the last reply.
    Peer peer(Steps({{Peer::Send("554 no service\r\n")}, Peer::Answer("221 bye\r\n")}));
    TestConnection connection;
    EXPECT_FALSE(connection.OpenSession(PlainSession(peer.Port())));
    // Every refused greeting or HELO in these tests is expected to set WSAEPROTONOSUPPORT.
    EXPECT_EQ(GetLastError(), WSAEPROTONOSUPPORT);
    EXPECT_EQ(connection.GetLastReply(), "554 no service");
    EXPECT_EQ(connection.GetLastReplyCode(), 554);
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(connection.Handle(), INVALID_SOCKET);
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Received(), "QUIT\r\n");
}

TEST(Session, RefusedHeloKeepsTheRefusalWhenQuitIsRefusedToo)
{
    // Both HELO and QUIT are refused (501, then 500). The HELO's 501 must stay the last reply and
    // the failure's code.
    Peer peer(Steps({kGreeting, Peer::Answer("501 who are you\r\n"), Peer::Answer("500 no\r\n")}));
    TestConnection connection;
    EXPECT_FALSE(connection.OpenSession(PlainSession(peer.Port())));
    EXPECT_EQ(GetLastError(), WSAEPROTONOSUPPORT);
    EXPECT_EQ(connection.GetLastReply(), "501 who are you");
    EXPECT_EQ(connection.LastFailure().replyCode, 501);
    EXPECT_EQ(connection.Handle(), INVALID_SOCKET);
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Lines().back(), "QUIT\r\n");
}

TEST(Session, UnresolvableServerFailsAtOnceKeepsTheLastReplyAndNoSocket)
{
    Peer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("221 bye\r\n")}));
    TestConnection connection;
    // A first session that succeeds leaves "221 bye" as the last reply, so the failure below can
    // be checked for keeping it.
    ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
    ASSERT_TRUE(connection.CloseSession());
    // A .invalid name never resolves, so the open fails before any socket exists and nothing is
    // sent.
    EXPECT_FALSE(connection.OpenSession(PlainSession(25, "no-such-host.invalid")));
    EXPECT_EQ(GetLastError(), WSAEINVAL);
    EXPECT_EQ(connection.GetLastReply(), "221 bye");
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(connection.Handle(), INVALID_SOCKET);
    // With no session held, CloseSession returns false.
    EXPECT_FALSE(connection.CloseSession());
}

TEST(Session, RefusedConnectionLeavesNothingSent)
{
    // ClosedPort gives a port where nothing listens, so the connect is refused and no reply is
    // ever read.
    const int port = ClosedPort();
    CSMTPConnection connection;
    EXPECT_FALSE(connection.OpenSession(PlainSession(port)));
    EXPECT_EQ(GetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(connection.GetLastReply(), "");
}

TEST(Session, UnknownMechanismGreetsWithEhloThenQuits)
{
    Peer peer(Steps({kGreeting, Peer::Answer("250-hello\r\n250 AUTH LOGIN\r\n"), Peer::Answer("221 bye\r\n")}));
    CSMTPConnection connection;
    // Asking for a login makes the client greet with EHLO. Mechanism 99 then fails after the EHLO
    // reply, and QUIT is the only other command sent.
    EXPECT_FALSE(connection.OpenSession(WithLogin(PlainSession(peer.Port()), kUnknownMechanism, "u", "p")));
    EXPECT_EQ(connection.GetLastReply(), "250-hello\r\n250 AUTH LOGIN");  // the last word before QUIT
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Received(), "EHLO " + ExpectedHelloName() + "\r\nQUIT\r\n");
}

TEST(Session, SilentServerLeavesTheLastReplyEmpty)
{
    // The peer stays silent for 5000 ms, much longer than the 300 ms reply timeout set below, so
    // the greeting wait runs out first.
    Peer peer({Peer::Pause(5000)});
    CSMTPConnection connection;
    connection.SetReplyTimeout(300);
    EXPECT_FALSE(connection.OpenSession(PlainSession(peer.Port())));
    EXPECT_EQ(GetLastError(), WSAETIMEDOUT);  // the greeting's silence, not the QUIT's
    EXPECT_EQ(connection.GetLastReply(), "");
}

TEST(Session, CloseWithoutAConnectionSendsNothing)
{
    Peer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("221 bye\r\n")}));
    CSMTPConnection connection;
    // Before any session and again after a close, CloseSession returns false, sends nothing and
    // leaves the last reply as it was.
    EXPECT_FALSE(connection.CloseSession());
    EXPECT_EQ(connection.GetLastReply(), "");
    ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
    ASSERT_TRUE(connection.CloseSession());
    EXPECT_FALSE(connection.CloseSession());
    EXPECT_EQ(connection.GetLastReply(), "221 bye");
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Received(), "HELO " + ExpectedHelloName() + "\r\nQUIT\r\n");
}

TEST(Session, DestructionSendsQuitAndWaitsForTheReply)
{
    // The peer holds back its 221 for this long after reading QUIT. The check below allows 50 ms
    // of slack, so reset() must take at least 250 ms, which shows that the destructor waited for
    // the reply.
    constexpr int kDelayMs = 300;
    Peer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"),
                     {Peer::ReadLine(), Peer::Pause(kDelayMs), Peer::Send("221 bye\r\n")}}));
    auto connection = std::make_unique<CSMTPConnection>();
    ASSERT_TRUE(connection->OpenSession(PlainSession(peer.Port())));
    const auto start = std::chrono::steady_clock::now();
    connection.reset();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDelayMs - 50));
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_TRUE(peer.ScriptCompleted());
    EXPECT_EQ(peer.Lines().back(), "QUIT\r\n");
}

TEST(Session, HelloNameWithALineBreakIsRefusedBeforeSending)
{
    Peer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("221 bye\r\n")}));
    TestConnection connection;
    ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
    // The name carries a line break and a smuggled command. It is refused with
    // ERROR_INVALID_PARAMETER, the session stays open, and the peer's received text shows that
    // none of it went out.
    EXPECT_FALSE(connection.GreetPlain("me\r\nRCPT TO:<x@y>"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_TRUE(connection.CloseSession());
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Received(), "HELO " + ExpectedHelloName() + "\r\nQUIT\r\n");
}

// A real server: aiosmtpd writes each line of its EHLO reply separately, so the client
// often receives only the first lines at first.
TEST(SessionWithRealServer, OpensAndClosesWithHelo)
{
    SmtpSink sink;
    CSMTPConnection connection;
    ASSERT_TRUE(connection.OpenSession(PlainSession(sink.Port())))
        << GetLastError() << " " << connection.GetLastReply();
    EXPECT_EQ(connection.GetLastReplyCode(), 250);
    EXPECT_TRUE(connection.CloseSession());
    EXPECT_EQ(connection.GetLastReply().substr(0, 3), "221");
}

TEST(SessionWithRealServer, MultiLineEhloReplyKeepsTheConversationInStep)
{
    SmtpSink sink;
    // Whether the EHLO reply arrives split depends on timing, so five fresh sessions make a split
    // read more likely to happen at least once.
    for (int round = 0; round < 5; ++round) {
        CSMTPConnection connection;
        std::vector<std::string> received;
        connection.SetTranscript([&](bool sent, std::string_view line) {
            if (!sent)
                received.emplace_back(line);
        });
        // An unknown mechanism: EHLO, its whole reply, then QUIT answered with 221.
        EXPECT_FALSE(connection.OpenSession(WithLogin(PlainSession(sink.Port()), kUnknownMechanism, nullptr, nullptr)));
        ASSERT_FALSE(received.empty());
        // QUIT's 221 as the last line read means the client consumed the whole EHLO reply before
        // sending QUIT, and no leftover EHLO line was taken as QUIT's answer.
        EXPECT_EQ(received.back().substr(0, 4), "221 ") << received.back();
    }
}

}  // namespace
