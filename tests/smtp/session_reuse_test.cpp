// One connection object for many sessions and messages: a refused transaction is reset so the
// next message goes through, recipients accepted with 251 or 252 count, a second OpenSession
// ends the first, no failure leaves a descriptor open, and null texts are refused.
#include "tests/smtp/sms_message.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/smtp_sink.h"

#include "mime/mail_message.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillo::test;
using Peer = ScriptedPeer;

namespace {

const Script kGreeting = {Peer::Send("220 ready\r\n")};
const char* const kUnknown = "nobody@example.org";

// After a recipient is refused, the same session sends the next message: the server gets RSET,
// not a second MAIL inside the first transaction ("503 nested MAIL command").
TEST(SessionReuse, RefusedRecipientThenTheNextMessageArrives)
{
    SmtpSink sink(SmtpSink::Options{"127.0.0.1", {kUnknown}});
    CSMTPConnection connection;
    int resets = 0;
    connection.SetTranscript([&](bool outgoing, std::string_view line) { resets += outgoing && line == "RSET"; });
    ASSERT_TRUE(connection.OpenSession(PlainSession(sink.Port())));

    CMailMessage refused;
    FillSmsMessage(refused, "first");
    refused.AppendRecipient(CMailAddress(kUnknown), KindCc);
    EXPECT_FALSE(connection.SendMail(refused));
    EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
    EXPECT_EQ(connection.GetLastReply(), "550 5.1.1 no such user");
    EXPECT_EQ(connection.LastFailure().stage, SessionStage::Recipient);

    CMailMessage second;
    FillSmsMessage(second, "second");
    ASSERT_TRUE(connection.SendMail(second)) << connection.GetLastReply();
    EXPECT_TRUE(connection.CloseSession());

    ASSERT_TRUE(sink.WaitForMessages(1));
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rcptTos, (std::vector<std::string>{kTo, kFrom}));
    EXPECT_NE(messages[0].data.find("second"), std::string::npos);
    EXPECT_EQ(resets, 1);
}

// 251 (the server forwards) and 252 (it cannot verify but will try) accept a recipient; a line
// without a number never inherits an earlier reply's 251. (The pipelined path: session_policy_test.)
TEST(SessionReuse, RecipientRepliesThatAcceptAndRefuse)
{
    const struct {
        const char* name;
        std::string reply;  // to the RCPT TO
        bool accepted;
    } cases[] = {
        {"251", "251 2.1.5 user not local; will forward", true},
        {"252", "252 2.1.5 cannot verify, will attempt", true},
        {"251 multi-line", "251-forwarded\r\n251 to elsewhere", true},
        {"253", "253 what", false},
        {"no number after 251", "abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A NOOP answered with 251 comes first: an earlier reply's code must not judge a line that
        // carries none.
        MemoryPeer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("251 earlier\r\n"),
                               Peer::Answer("250 ok\r\n"), Peer::Answer(c.reply + "\r\n"),
                               c.accepted ? Steps({Peer::Answer("354 go\r\n"),
                                                   {Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n")}})
                                          : Peer::Answer("250 reset\r\n"),
                               Peer::Answer("221 bye\r\n")}));
        TestConnection connection(peer);
        connection.SetReplyTimeout(2000);
        ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
        ASSERT_TRUE(connection.SendCommand("NOOP"));
        ASSERT_TRUE(connection.ExpectReply(251));
        CMailMessage message;
        message.sender = CMailAddress(kFrom);
        message.AppendRecipient(CMailAddress(kTo), KindTo);
        message.SetMessageText("text");
        SetLastError(1234);
        EXPECT_EQ(connection.SendMail(message), c.accepted) << connection.GetLastReply();
        EXPECT_EQ(GetLastError(), c.accepted ? 1234u : ERROR_BAD_COMMAND);
        EXPECT_TRUE(connection.CloseSession());
    }
}

TEST(SessionReuse, OpeningAgainEndsTheSessionHeld)
{
    Peer first(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("221 bye\r\n")}));
    Peer second(Steps({kGreeting, Peer::Answer("250 hello again\r\n"), Peer::Answer("221 bye\r\n")}));
    const std::size_t descriptors = OpenDescriptorCount();
    CSMTPConnection connection;
    ASSERT_TRUE(connection.OpenSession(PlainSession(first.Port())));
    ASSERT_TRUE(connection.OpenSession(PlainSession(second.Port())));
    ASSERT_TRUE(first.WaitUntilClientCloses());  // the first socket was closed
    EXPECT_EQ(first.Lines().back(), "QUIT\r\n");
    EXPECT_EQ(connection.GetLastReply(), "250 hello again");
    EXPECT_TRUE(connection.CloseSession());
    ASSERT_TRUE(second.WaitUntilClientCloses());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// Five failures of each kind on one object leave no descriptor behind, while the object lives.
TEST(SessionReuse, NoFailureLeavesADescriptorOpen)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<Peer>()> peer;  // null: no server
        const char* host;
        bool tls;
    } cases[] = {
        {"refused connection", nullptr, "127.0.0.1", false},
        {"unresolvable name", nullptr, "no-such-host.invalid", false},
        {"refused greeting",
         [] { return std::make_unique<Peer>(Steps({{Peer::Send("554 no service\r\n")}, Peer::Answer("221 bye\r\n")})); },
         "127.0.0.1", false},
        {"silent greeting", [] { return std::make_unique<Peer>(Script{Peer::Pause(300)}); }, "127.0.0.1", false},
        {"TLS with a plain server", [] { return std::make_unique<Peer>(kGreeting); }, "127.0.0.1", true},
    };
    const int refusedPort = ClosedPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t descriptors = OpenDescriptorCount();
        CSMTPConnection connection;
        connection.SetReplyTimeout(100);
        for (int round = 0; round < 5; ++round) {
            std::unique_ptr<Peer> peer = c.peer ? c.peer() : nullptr;
            SessionOptions options = PlainSession(peer ? peer->Port() : refusedPort, c.host);
            if (c.tls)
                options.security = TransportSecurity::Tls;
            EXPECT_FALSE(connection.OpenSession(options));
            EXPECT_FALSE(connection.IsConnected());
            if (peer) {
                EXPECT_TRUE(peer->WaitUntilClientCloses());
            }
        }
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    // A connect that timed out, too.
    LoopbackListener listener(LoopbackListener::Queue::Full);
    const std::size_t descriptors = OpenDescriptorCount();
    CSMTPConnection connection;
    connection.SetConnectTimeout(50);
    for (int round = 0; round < 5; ++round)
        EXPECT_FALSE(connection.OpenSession(PlainSession(listener.Port())));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(SessionReuse, NullTextsAreRefusedAsInvalid)
{
    Peer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("221 bye\r\n")}));
    CSMTPConnection connection;
    SetLastError(0);
    EXPECT_FALSE(connection.OpenSession(nullptr, NoLogin, nullptr, nullptr, 25, nullptr));
    EXPECT_EQ(GetLastError(), WSAEINVAL);
    ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
    SetLastError(0);
    EXPECT_FALSE(connection.GreetPlain(nullptr));
    EXPECT_EQ(GetLastError(), WSAEINVAL);
    SetLastError(0);
    EXPECT_FALSE(connection.GreetExtended(nullptr, "user", "password", Login));
    EXPECT_EQ(GetLastError(), WSAEINVAL);
    EXPECT_TRUE(connection.CloseSession());
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Lines().back(), "QUIT\r\n");  // nothing was sent for the refused calls
    EXPECT_EQ(peer.Lines().size(), 2u);
}

}  // namespace
