// The Send on its worker thread, against scripted peers on loopback: the stages as they begin,
// the report before the QUIT, Cancel at any wait, and a worker dropped while it waits.
#include "app/send_status.h"
#include "app/send_worker.h"

#include "tests/support/scripted_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quillo::test {
namespace {

using Peer = ScriptedPeer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::vector<Peer::Step> Steps(std::initializer_list<std::vector<Peer::Step>> parts)
{
    std::vector<Peer::Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A server that reads on and never answers: it sees the client close.
const Peer::Step kSilence = Peer::ReadUntil("\x01no such marker");

// Greeting, HELO, MAIL and both RCPT answered; DATA accepted.
const std::vector<Peer::Step> kUntilData =
    Steps({{Peer::Send("220 ready\r\n")}, Peer::Answer("250 hello\r\n"), Peer::Answer("250 ok\r\n"),
           Peer::Answer("250 ok\r\n"), Peer::Answer("250 ok\r\n"), Peer::Answer("354 go\r\n")});

SendJob JobFor(const Peer& peer)
{
    SendJob job;
    job.account.from = "me@example.org";
    job.account.server = "127.0.0.1";
    job.account.options.port = peer.Port();
    job.recipient = "5551234@sms.example.net";
    job.subject = "Hi";
    job.message = "See you at 8";
    return job;
}

// What the worker tells, as the window's message queue would see it.
class Events {
public:
    CSendWorker::Notify Notify()
    {
        return [this](CSendWorker::Event event, SessionStage stage) {
            std::lock_guard lock(m_mutex);
            if (event == CSendWorker::Event::Stage)
                m_stages.push_back(stage);
            else
                m_done = Clock::now();
            m_changed.notify_all();
        };
    }
    // When Done came; a time point of 0 when it did not within the time.
    Clock::time_point WaitDone(milliseconds timeout = milliseconds(20000))
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [this] { return m_done != Clock::time_point(); });
        return m_done;
    }
    std::vector<SessionStage> Stages()
    {
        std::lock_guard lock(m_mutex);
        return m_stages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SessionStage> m_stages;
    Clock::time_point m_done{};
};

TEST(SendWorker, TellsEachStageThenTheReportAndQuitsOnlyAfterItIsShown)
{
    Peer peer(Steps({kUntilData, {Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n")},
                     Peer::Answer("221 bye\r\n")}));
    Events events;
    CSendWorker worker(JobFor(peer), events.Notify());
    ASSERT_NE(events.WaitDone(), Clock::time_point());
    EXPECT_EQ(worker.Report().text, "SMS Sent!");
    EXPECT_TRUE(worker.Report().sent);
    EXPECT_EQ(events.Stages(),
              (std::vector<SessionStage>{SessionStage::Connect, SessionStage::Greeting, SessionStage::Hello,
                                         SessionStage::MailFrom, SessionStage::Recipient, SessionStage::Recipient,
                                         SessionStage::Data, SessionStage::EndOfData}));
    // The report is up; the session waits for it to be dismissed.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(peer.Received().find("QUIT"), std::string::npos);
    worker.ReportShown();
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Lines().back(), "QUIT\r\n");
    EXPECT_EQ(events.Stages().back(), SessionStage::EndOfData);  // the QUIT is no stage of the send
}

// Cancel ends the send at once wherever it waits; after the end of data the report says the
// message may have arrived.
TEST(SendWorker, CancelEndsTheSendAtOnce)
{
    const struct {
        const char* name;
        std::vector<Peer::Step> script;
        std::string lastSeen;  // what the peer has received when the send is cancelled
        const char* report;
    } cases[] = {
        {"greeting", {kSilence}, "", kSendCancelled},
        {"reply to RCPT", std::vector<Peer::Step>(kUntilData.begin(), kUntilData.begin() + 6), "RCPT TO:<5551234",
         kSendCancelled},
        {"reply to the end of data", Steps({kUntilData, {Peer::ReadUntil("\r\n.\r\n"), kSilence}}),
         "\r\n.\r\n", kCancelledAfterData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(c.script, milliseconds(30000));
        Events events;
        CSendWorker worker(JobFor(peer), events.Notify());
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until && (!peer.Connected() || peer.Received().find(c.lastSeen) == std::string::npos))
            std::this_thread::sleep_for(milliseconds(10));
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(events.WaitDone(milliseconds(0)), Clock::time_point()) << "done before the cancel";
        const auto cancelled = Clock::now();
        worker.Cancel();
        const Clock::time_point done = events.WaitDone();
        ASSERT_NE(done, Clock::time_point());
        EXPECT_LT(done - cancelled, milliseconds(1000));
        EXPECT_EQ(worker.Report().text, c.report);
        EXPECT_EQ(worker.Report().caption, "SMS Sending Status Report");
        EXPECT_FALSE(worker.Report().sent);
        worker.ReportShown();
        ASSERT_TRUE(peer.WaitUntilClientCloses(milliseconds(2000)));
        EXPECT_EQ(peer.Received().find("QUIT"), std::string::npos);  // a cancelled session just ends
    }
}

// A worker dropped while it waits (the window closes, a new send begins) ends at once, whether it
// waits for the network or for its report to be shown; then no QUIT is sent.
TEST(SendWorker, DroppedWhileWaitingEndsAtOnce)
{
    for (bool reportReady : {false, true}) {
        SCOPED_TRACE(reportReady ? "waiting for the report to be shown" : "waiting for the server");
        Peer peer(reportReady ? Steps({kUntilData, {Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n")},
                                       Peer::Answer("221 bye\r\n")})
                              : Steps({{Peer::Send("220 ready\r\n"), kSilence}}),
                  milliseconds(30000));
        Events events;
        auto worker = std::make_unique<CSendWorker>(JobFor(peer), events.Notify());
        if (reportReady) {
            ASSERT_NE(events.WaitDone(), Clock::time_point());
        } else {
            while (peer.Received().empty())
                std::this_thread::sleep_for(milliseconds(10));  // HELO sent: its reply is awaited
        }
        const auto start = Clock::now();
        worker.reset();
        EXPECT_LT(Clock::now() - start, milliseconds(1000));
        ASSERT_TRUE(peer.WaitUntilClientCloses(milliseconds(2000)));
        EXPECT_EQ(peer.Received().find("QUIT"), std::string::npos);
    }
}

TEST(SendStatus, TellsTheStageInWords)
{
    const struct {
        SessionStage stage;
        const char* text;
    } cases[] = {
        {SessionStage::Connect, "Connecting to smtp.example.org\u2026"},
        {SessionStage::Greeting, ""},
        {SessionStage::Hello, ""},
        {SessionStage::TlsHandshake, "Securing the connection\u2026"},
        {SessionStage::StartTls, "Securing the connection\u2026"},
        {SessionStage::Login, "Logging in\u2026"},
        {SessionStage::MailFrom, "Sending\u2026"},
        {SessionStage::Recipient, "Sending\u2026"},
        {SessionStage::Data, "Sending\u2026"},
        {SessionStage::EndOfData, "Sending\u2026"},
        {SessionStage::Quit, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendStatusText(c.stage, "smtp.example.org"), c.text) << static_cast<int>(c.stage);
}

}  // namespace
}  // namespace quillo::test
