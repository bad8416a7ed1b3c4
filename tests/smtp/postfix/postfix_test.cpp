// The session against Debian's Postfix in a network namespace of its own (tests/support/run_in_netns.sh),
// over a link that holds every chunk half a round trip each way (tests/support/delay_proxy.py):
// each way of sending (port 25 without a login, 587 with STARTTLS and a login, 465 with TLS from
// the start) delivers the message byte for byte, and the proxy counts the client's flights.
#include "smtp/explain_failure.h"
#include "smtp/smtp_connection.h"
#include "tests/smtp/sms_message.h"
#include "tests/support/delay_proxy.h"
#include "tests/support/postfix_server.h"
#include "tests/support/scripted_peer.h"

#include "mime/mail_message.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUser = "sender@example.org";
constexpr const char* kPassword = "p4ss word:x";
// A line that starts with a period travels doubled and must arrive as written.
constexpr const char* kText = "Running late.\n.see you at 6";

class PostfixPaths : public testing::Test {
protected:
    void SetUp() override
    {
        if (!PostfixServer::InOwnNetwork())
            GTEST_SKIP() << "needs the network namespace of run_in_netns.sh";
    }

    struct Path {
        const char* name;
        std::uint16_t port;
        TransportSecurity security;
        AuthMechanism login;
    };
    static constexpr Path kPaths[] = {
        {"25, no login", PostfixServer::kPlainPort, TransportSecurity::None, NoLogin},
        {"587, STARTTLS and PLAIN", PostfixServer::kSubmissionPort, TransportSecurity::StartTls, AuthPlain},
        {"465, TLS and LOGIN", PostfixServer::kSubmissionsPort, TransportSecurity::Tls, Login},
    };

    static PostfixServer::Options Logins(bool chunking)
    {
        PostfixServer::Options options;
        options.chunking = chunking;
        options.user = kUser;
        options.password = kPassword;
        return options;
    }

    static SessionOptions Account(const PostfixServer& server, const Path& path, std::uint16_t port)
    {
        SessionOptions options;
        options.host = "localhost";
        options.port = port;
        options.security = path.security;
        options.trustFile = server.TrustFile();
        options.login = path.login;
        options.user = kUser;
        options.password = kPassword;
        options.extendedHello = true;  // as quillo-send greets a plain account
        return options;
    }

    // Opens a session on the path, sends the message and closes; the extensions it was offered.
    static EsmtpExtensions Send(const PostfixServer& server, const Path& path, std::uint16_t port)
    {
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        CMailMessage message;
        FillSms(message);
        EXPECT_TRUE(connection.OpenSession(Account(server, path, port)))
            << ExplainFailure(connection.LastFailure()) << " / " << connection.LastFailure().reply << "\n"
            << server.Log();
        EXPECT_TRUE(connection.SendMail(message)) << connection.GetLastReply();
        EXPECT_TRUE(connection.CloseSession());
        return connection.Extensions();
    }

    // The test's message, with an id of its own so that what arrives can be compared whole.
    static void FillSms(CMailMessage& message)
    {
        FillSmsMessage(message, kText);
        message.messageId = "<sms@example.org>";
    }
    // The header ends with its empty line; the text follows at once.
    static std::string ExpectedData()
    {
        CMailMessage message;
        FillSms(message);
        return message.ComposeHeader() + "Running late.\r\n.see you at 6\r\n";
    }
};

// Every path delivers the message as the client composed it, under the login and over TLS where
// the path has them; the server offers PIPELINING and CHUNKING. Through the proxy the plain send
// of today's client takes four flights: EHLO; MAIL, the RCPTs and DATA; the text; QUIT.
TEST_F(PostfixPaths, EachPathDeliversTheMessageByteForByte)
{
    PostfixServer server(Logins(true));
    DelayProxy proxy({PostfixServer::kPlainPort, PostfixServer::kSubmissionPort, PostfixServer::kSubmissionsPort},
                     20ms);
    for (std::size_t n = 0; n < std::size(kPaths); ++n) {
        SCOPED_TRACE(kPaths[n].name);
        const EsmtpExtensions offered = Send(server, kPaths[n], proxy.Port(n));
        EXPECT_TRUE(offered.pipelining);
        EXPECT_TRUE(offered.chunking);
    }
    ASSERT_TRUE(server.WaitForMessages(std::size(kPaths))) << server.Log();
    const std::vector<StoredMessage> messages = server.Messages();
    ASSERT_EQ(messages.size(), std::size(kPaths));
    for (std::size_t n = 0; n < messages.size(); ++n) {
        SCOPED_TRACE(kPaths[n].name);
        EXPECT_EQ(messages[n].data, ExpectedData());
        EXPECT_EQ(messages[n].mailFrom, kFrom);
        // Postfix hands the recipients over sorted by domain, not in the order of the RCPTs.
        EXPECT_EQ(messages[n].rcptTos, (std::vector<std::string>{kFrom, kTo}));
        const bool secured = kPaths[n].security != TransportSecurity::None;
        EXPECT_EQ(messages[n].secure, secured);
        EXPECT_EQ(messages[n].user, secured ? kUser : "");
    }

    ASSERT_TRUE(proxy.WaitForLinks(std::size(kPaths)));
    const DelayProxy::Link plain = proxy.Links().front();
    EXPECT_EQ(plain.port, proxy.Port(0));
    EXPECT_EQ(plain.flights.size(), 4u);
    EXPECT_EQ(plain.answered, 4u);
}

// With CHUNKING turned off the server still offers PIPELINING and takes the message over DATA.
TEST_F(PostfixPaths, ChunkingCanBeTurnedOff)
{
    PostfixServer server(Logins(false));
    for (const Path& path : {kPaths[0], kPaths[1]}) {
        SCOPED_TRACE(path.name);
        const EsmtpExtensions offered = Send(server, path, path.port);
        EXPECT_TRUE(offered.pipelining);
        EXPECT_FALSE(offered.chunking);
    }
    ASSERT_TRUE(server.WaitForMessages(2)) << server.Log();
    for (const StoredMessage& message : server.Messages())
        EXPECT_EQ(message.data, ExpectedData());
}

// A recipient and a message the server is told to refuse are refused with 550, at RCPT and at the
// end of the message; nothing of them is delivered, and the session goes on to send the next.
TEST_F(PostfixPaths, RefusesTheRecipientsAndTheMessagesItIsToldTo)
{
    PostfixServer::Options options;
    options.refused = {kTo};
    options.refusedWord = "REFUSE-ME";
    PostfixServer server(options);
    CSMTPConnection connection;
    connection.SetReplyTimeout(20000);
    ASSERT_TRUE(connection.OpenSession(Account(server, kPaths[0], PostfixServer::kPlainPort))) << server.Log();

    const auto fill = [](CMailMessage& message, const char* to, const char* text) {
        message.sender = CMailAddress(kFrom);
        message.AppendRecipient(CMailAddress(to), KindTo);
        message.SetMessageText(text);
    };
    CMailMessage refusedRecipient, refusedText, accepted;
    fill(refusedRecipient, kTo, "for nobody");
    fill(refusedText, kFrom, "please REFUSE-ME now");
    fill(accepted, kFrom, "this one goes");
    EXPECT_FALSE(connection.SendMail(refusedRecipient)) << server.Log();
    EXPECT_EQ(connection.GetLastReply().rfind("550 5.1.1 ", 0), 0u) << connection.GetLastReply();
    EXPECT_FALSE(connection.SendMail(refusedText));
    EXPECT_EQ(connection.GetLastReplyCode(), 550) << connection.GetLastReply();
    EXPECT_TRUE(connection.SendMail(accepted)) << connection.GetLastReply();
    EXPECT_TRUE(connection.CloseSession());

    ASSERT_TRUE(server.WaitForMessages(1)) << server.Log();
    const std::vector<StoredMessage> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].data.find("this one goes"), std::string::npos) << messages[0].data;
}

// A client socket that writes each piece on its own and reads until a marker.
class RawClient {
public:
    explicit RawClient(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Write(const std::vector<std::string>& pieces)
    {
        for (const std::string& piece : pieces)
            ASSERT_EQ(::send(m_fd, piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
    }
    // Reads until what came since the last call ends with marker; false at the end of stream.
    bool ReadUntil(const std::string& marker)
    {
        std::string got;
        char buffer[4096];
        while (got.size() < marker.size() || got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// The proxy passes the bytes on unchanged and counts flights, not writes: pieces written before
// the server's answer arrives make one flight. Each flight waits a whole round trip, and the
// greeting half of one, so the conversation takes at least four and a half.
TEST(DelayProxyLink, CountsFlightsNotWritesAndHoldsEachWay)
{
    using Peer = ScriptedPeer;
    Peer peer({Peer::Send("220 peer\r\n"), Peer::ReadLine(), Peer::Send("250-peer\r\n250 PIPELINING\r\n"),
               Peer::ReadUntil("DATA\r\n"), Peer::Send("250 ok\r\n250 ok\r\n354 go\r\n"),
               Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n"), Peer::ReadLine(),
               Peer::Send("221 bye\r\n"), Peer::Close()});
    constexpr auto kRoundTrip = 100ms;
    DelayProxy proxy({peer.Port()}, kRoundTrip);

    const std::vector<std::vector<std::string>> flights = {
        {"EH", "LO client\r\n"},
        {"MAIL FROM:<a@example.org>\r\n", "RCPT TO:<b@example.org>\r\n", "DATA\r\n"},
        {"Subject: x\r\n", "\r\n", "text\r\n", ".\r\n"},
        {"QUIT\r\n"},
    };
    const char* const answers[] = {"250 PIPELINING\r\n", "354 go\r\n", "250 queued\r\n", "221 bye\r\n"};
    const auto start = std::chrono::steady_clock::now();
    {
        RawClient client(proxy.Port(0));
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.ReadUntil("220 peer\r\n"));
        for (std::size_t n = 0; n < flights.size(); ++n) {
            client.Write(flights[n]);
            ASSERT_TRUE(client.ReadUntil(answers[n])) << n;
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 4 * kRoundTrip + kRoundTrip / 2);

    std::string sent;
    std::vector<std::size_t> sizes;
    for (const auto& flight : flights) {
        sizes.push_back(0);
        for (const std::string& piece : flight) {
            sent += piece;
            sizes.back() += piece.size();
        }
    }
    ASSERT_TRUE(peer.WaitUntilClientCloses());
    EXPECT_EQ(peer.Received(), sent);
    ASSERT_TRUE(proxy.WaitForLinks(1));
    const DelayProxy::Link link = proxy.Links().front();
    EXPECT_EQ(link.flights, sizes);
    EXPECT_EQ(link.answered, 4u);
}

}  // namespace
}  // namespace quillo::test
