// Every wait of a conversation ends: connects, replies that trickle, sends to a server that stops
// reading, the reply to the end of data; and Cancel from another thread ends any of them at once.
// The limits are shortened through the connection's accessors; the bounds asserted are generous.
#include "tests/smtp/sms_message.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/loopback_listener.h"

#include "mime/mail_message.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace quillo::test;
using Peer = ScriptedPeer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const Script kGreeting = {Peer::Send("220 ready\r\n")};
// Greeting, HELO, MAIL, two RCPT and DATA answered: the server then takes the message.
const Script kUntilData = Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("250 ok\r\n"),
                                 Peer::Answer("250 ok\r\n"), Peer::Answer("250 ok\r\n"), Peer::Answer("354 go\r\n")});

milliseconds Since(Clock::time_point start) { return std::chrono::duration_cast<milliseconds>(Clock::now() - start); }

// A message far larger than loopback's socket buffers, so that a server that stops reading
// stops the send.
void FillLargeMessage(CMailMessage& message)
{
    std::string text;
    const std::string line(76, 'x');
    while (text.size() < 20 * 1024 * 1024)
        text += line + "\n";
    FillSmsMessage(message, text);
}

TEST(BoundedWaits, ConnectToAListenerThatDropsTheHandshakeTimesOut)
{
    LoopbackListener listener(LoopbackListener::Queue::Full);
    CSMTPConnection connection;
    connection.SetConnectTimeout(300);
    EXPECT_EQ(connection.GetConnectTimeout(), 300u);
    const auto start = Clock::now();
    EXPECT_FALSE(connection.OpenSession(PlainSession(listener.Port())));
    EXPECT_EQ(GetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(connection.LastFailure().stage, SessionStage::Connect);
    EXPECT_GE(Since(start), milliseconds(250));
    EXPECT_LT(Since(start), milliseconds(5000));
}

// Each byte restarts the silence, so only the bound on the whole reply ends it: a reply, or a
// TLS handshake, that trickles.
TEST(BoundedWaits, ReplyThatTricklesEndsAtTheWholeReplyBound)
{
    const struct {
        const char* name;
        std::string start;  // then "x" every 40 ms
        bool tls;
    } cases[] = {
        {"reply", "220", false},
        {"TLS handshake", std::string("\x16\x03\x03\x40\x00", 5), true},  // a record of 16 KiB announced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script trickle;
        for (std::size_t i = 0; i < 100; ++i) {
            trickle.push_back(Peer::Send(i < c.start.size() ? c.start.substr(i, 1) : std::string("x")));
            trickle.push_back(Peer::Pause(40));
        }
        Peer peer(trickle);
        TestConnection connection;
        connection.SetReplyTimeout(1000);
        connection.SetWholeReplyTimeout(500);
        EXPECT_EQ(connection.GetWholeReplyTimeout(), 500u);
        const auto start = Clock::now();
        if (c.tls) {
            SessionOptions options;
            options.host = "127.0.0.1";
            options.port = peer.Port();
            options.security = TransportSecurity::Tls;
            EXPECT_FALSE(connection.OpenSession(options));
            EXPECT_EQ(connection.LastFailure().stage, SessionStage::TlsHandshake);
            EXPECT_EQ(connection.LastFailure().wait.kind, WaitKind::WholeReply);
            EXPECT_EQ(connection.LastFailure().wait.milliseconds, 500u);
        } else {
            ASSERT_TRUE(connection.ConnectOnly(peer.Port()));
            EXPECT_FALSE(connection.ExpectReply(220));
            EXPECT_EQ(connection.GetLastReply().substr(0, 3), "220");  // what came so far
        }
        EXPECT_EQ(GetLastError(), WSAETIMEDOUT);
        EXPECT_LT(Since(start), milliseconds(2500));
    }
}

TEST(BoundedWaits, SendToAServerThatStopsReadingTimesOut)
{
    Peer peer(Steps({kUntilData, {Peer::Pause(30000)}}));
    CSMTPConnection connection;
    connection.SetReplyTimeout(500);
    ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
    CMailMessage message;
    FillLargeMessage(message);
    const auto start = Clock::now();
    EXPECT_FALSE(connection.SendMail(message));
    EXPECT_EQ(GetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(connection.LastFailure().LastError(), WSAETIMEDOUT);
    EXPECT_EQ(connection.LastFailure().wait.kind, WaitKind::Send);
    EXPECT_EQ(connection.LastFailure().wait.milliseconds, 500u);
    EXPECT_FALSE(connection.EndOfDataSent());
    // Inside the message text no QUIT can follow: the connection is gone already.
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_LT(Since(start), milliseconds(8000));
}

// A handshake the server does not answer times out as any other wait, and says which wait it was.
TEST(BoundedWaits, SilentTlsHandshakeTimesOut)
{
    Peer peer({Peer::Pause(30000)});
    CSMTPConnection connection;
    connection.SetReplyTimeout(300);
    SessionOptions options;
    options.host = "127.0.0.1";
    options.port = peer.Port();
    options.security = TransportSecurity::Tls;
    EXPECT_FALSE(connection.OpenSession(options));
    const SessionFailure& failure = connection.LastFailure();
    EXPECT_EQ(failure.stage, SessionStage::TlsHandshake);
    EXPECT_EQ(failure.cause, FailureCause::TlsFailed);
    EXPECT_EQ(failure.LastError(), WSAETIMEDOUT);
    EXPECT_EQ(failure.wait.kind, WaitKind::Reply);
    EXPECT_EQ(failure.wait.milliseconds, 300u);
    EXPECT_EQ(failure.detail, "the server did not answer the TLS handshake");
}

// The QUIT after a failure waits a few seconds at most, whatever the limits of the session: the
// server that failed may keep silent, or trickle, as long again.
TEST(BoundedWaits, QuitAfterAFailureWaitsAFewSecondsAtMost)
{
    const struct {
        const char* name;
        Script quit;  // the server's part once QUIT is sent
    } cases[] = {
        {"silent", {Peer::Pause(30000)}},
        {"trickling", [] {
             Script trickle{Peer::Send("221-")};
             for (int i = 0; i < 100; ++i) {
                 trickle.push_back(Peer::Pause(300));
                 trickle.push_back(Peer::Send("x"));
             }
             return trickle;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(Steps({kGreeting, Peer::Answer("250 hello\r\n"), Peer::Answer("550 5.1.8 no such sender\r\n"),
                         Peer::Answer("250 reset\r\n"), {Peer::ReadLine()}, c.quit}),
                  milliseconds(30000));
        CSMTPConnection connection;  // the default limits: a minute of silence, five for a whole reply
        ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
        CMailMessage message;
        FillSmsMessage(message, "hello");
        EXPECT_FALSE(connection.SendMail(message));
        const auto start = Clock::now();
        EXPECT_FALSE(connection.CloseSession());
        EXPECT_GE(Since(start), milliseconds(CSMTPConnection::kQuitAfterFailureTimeout - 500));
        EXPECT_LT(Since(start), milliseconds(CSMTPConnection::kQuitAfterFailureTimeout + 3000));
        EXPECT_FALSE(connection.IsConnected());
        // The limits of the session stay as they were.
        EXPECT_EQ(connection.GetReplyTimeout(), CSMTPConnection::kDefaultReplyTimeout);
        EXPECT_EQ(connection.GetWholeReplyTimeout(), CSMTPConnection::kDefaultWholeReplyTimeout);
    }
}

// The reply to the end of data may come after a longer silence than any other reply.
TEST(BoundedWaits, ReplyToTheEndOfDataHasALongerSilenceOfItsOwn)
{
    const struct {
        const char* name;
        Script afterData;
        bool delivered;
    } cases[] = {
        {"answered after 600 ms", {Peer::ReadUntil("\r\n.\r\n"), Peer::Pause(600), Peer::Send("250 queued\r\n")},
         true},
        {"never answered", {Peer::ReadUntil("\r\n.\r\n"), Peer::Pause(10000)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(Steps({kUntilData, c.afterData}));
        CSMTPConnection connection;
        connection.SetReplyTimeout(200);
        connection.SetDataReplyTimeout(1200);
        EXPECT_EQ(connection.GetDataReplyTimeout(), 1200u);
        ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
        CMailMessage message;
        FillSmsMessage(message, "hello");
        const auto start = Clock::now();
        EXPECT_EQ(connection.SendMail(message), c.delivered);
        EXPECT_TRUE(connection.EndOfDataSent());
        if (!c.delivered) {
            // The wait that ran out is told, while the number stays the one of a failed step.
            const SessionFailure& failure = connection.LastFailure();
            EXPECT_EQ(failure.stage, SessionStage::EndOfData);
            EXPECT_EQ(failure.cause, FailureCause::TimedOut);
            EXPECT_EQ(failure.wait.kind, WaitKind::Reply);
            EXPECT_EQ(failure.wait.milliseconds, 1200u);
            EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
            EXPECT_GE(Since(start), milliseconds(1100));
            EXPECT_LT(Since(start), milliseconds(5000));
        }
    }
}

TEST(BoundedWaits, DefaultLimits)
{
    CSMTPConnection connection;
    EXPECT_EQ(connection.GetConnectTimeout(), 30000u);
    EXPECT_EQ(connection.GetWholeReplyTimeout(), 5u * 60 * 1000);
    EXPECT_EQ(connection.GetDataReplyTimeout(), 10u * 60 * 1000);
    EXPECT_EQ(connection.GetReplyTimeout(), 60000u);
}

// Cancel, from another thread, ends whatever the conversation waits for, with the default limits
// in place, and leaves nothing open; what follows fails at once with WSAEINTR.
TEST(Cancel, EndsEveryWaitAtOnce)
{
    struct Case {
        const char* name;
        std::function<Script()> script;  // the server's part; empty: a listener that drops the handshake
        bool tls;
        // Whether the conversation is waiting where it should be cancelled, from what the peer
        // received and the client's socket.
        std::function<bool(const Peer&, int)> waiting;
        bool endOfDataSent;
    };
    const auto settled = [](const Peer&, int) { return true; };
    const Case cases[] = {
        {"connect", nullptr, false, settled, false},
        {"greeting", [] { return Script{Peer::Pause(30000)}; }, false, settled, false},
        {"TLS handshake", [] { return Script{Peer::Pause(30000)}; }, true, settled, false},
        // The peer reads nothing after its 354: the socket buffers fill within moments.
        {"send", [] { return Steps({kUntilData, {Peer::Pause(30000)}}); }, false,
         [](const Peer&, int client) {
             int queued = 0;  // what the client's socket holds unsent: the send is stuck
             return client >= 0 && ::ioctl(client, SIOCOUTQ, &queued) == 0 && queued > 256 * 1024;
         },
         false},
        {"reply to the end of data", [] { return Steps({kUntilData, {Peer::ReadUntil("\r\n.\r\n"), Peer::Pause(30000)}}); },
         false, [](const Peer& peer, int) { return peer.Received().find("\r\n.\r\n") != std::string::npos; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t descriptorsBefore = OpenDescriptorCount();
        std::unique_ptr<LoopbackListener> listener;
        std::unique_ptr<Peer> peer;
        if (c.script)
            peer = std::make_unique<Peer>(c.script(), milliseconds(30000));
        else
            listener = std::make_unique<LoopbackListener>(LoopbackListener::Queue::Full);
        const std::uint16_t port = peer ? peer->Port() : listener->Port();

        TestConnection connection;
        std::atomic<bool> stageReached{false};
        std::atomic<int> client{-1};
        connection.SetStageListener([&](SessionStage stage) {
            if (stage == SessionStage::Connect || stage == SessionStage::TlsHandshake || stage == SessionStage::Greeting)
                stageReached = !c.tls || stage == SessionStage::TlsHandshake;
            if (stage == SessionStage::Data)
                client = connection.Handle();
        });
        std::atomic<long long> returnedAt{0};
        std::atomic<DWORD> error{0};
        CMailMessage message;  // made here: its making is no wait to cancel
        if (std::string(c.name) == "send")
            FillLargeMessage(message);
        else
            FillSmsMessage(message, "hello");
        std::thread conversation([&] {
            bool ok;
            if (c.tls) {
                SessionOptions options;
                options.host = "127.0.0.1";
                options.port = port;
                options.security = TransportSecurity::Tls;
                ok = connection.OpenSession(options);
            } else {
                ok = connection.OpenSession(PlainSession(port)) &&
                     connection.SendMail(message);
            }
            error = GetLastError();
            returnedAt = Clock::now().time_since_epoch().count();
            EXPECT_FALSE(ok);
        });
        // Cancelled once the conversation has settled into its wait.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && !(stageReached && (!peer || c.waiting(*peer, client))))
            std::this_thread::sleep_for(milliseconds(10));
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_EQ(returnedAt.load(), 0) << "returned before it was cancelled";
        const auto cancelledAt = Clock::now();
        connection.Cancel();
        conversation.join();
        EXPECT_LT(Clock::time_point(Clock::duration(returnedAt.load())) - cancelledAt, milliseconds(1000));
        EXPECT_EQ(error.load(), WSAEINTR);
        EXPECT_TRUE(connection.IsCancelled());
        EXPECT_EQ(connection.EndOfDataSent(), c.endOfDataSent);

        // Closing after a cancel waits for nothing either.
        const auto closing = Clock::now();
        connection.CloseSession();
        EXPECT_LT(Since(closing), milliseconds(500));
        EXPECT_FALSE(connection.OpenSession(PlainSession(port)));
        EXPECT_EQ(GetLastError(), WSAEINTR);
        peer.reset();
        listener.reset();
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
    }
}

}  // namespace
