// IPv6 and Happy Eyeballs against real servers, in a network namespace of the test's own
// (tests/support/run_in_netns.sh) whose hosts file (tests/smtp/netns/hosts) names:
//   only6.test     ::1 only
//   dual.test      ::1 and 127.0.0.1
//   unreach6.test  2001:db8::1, which has no route in the namespace
// Skipped when not run there.
#include "tests/smtp/sms_message.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_certificates.h"

#include "mime/mail_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace quillo::test;
using Clock = std::chrono::steady_clock;

namespace {

class Ipv6 : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("QUILLO_TEST_NETNS") == nullptr)
            GTEST_SKIP() << "needs the network namespace of run_in_netns.sh";
    }
};

TEST_F(Ipv6, SendsToAServerOnIpv6LoopbackByLiteralAndByName)
{
    SmtpSink sink(SmtpSink::Options{"::1", {}, 0});
    const char* const hosts[] = {"::1", "[::1]", "only6.test"};
    for (const char* host : hosts) {
        SCOPED_TRACE(host);
        CSMTPConnection connection;
        ASSERT_TRUE(connection.OpenSession(PlainSession(sink.Port(), host)))
            << GetLastError() << " " << connection.GetLastReply();
        // A qualified name, or else the address literal of the connection's own family.
        const std::string& hello = connection.GetHelloName();
        if (hello.front() == '[') {
            EXPECT_EQ(hello, "[IPv6:::1]");
        }
        CMailMessage message;
        FillSmsMessage(message, std::string("by ") + host);
        EXPECT_TRUE(connection.SendMail(message)) << connection.GetLastReply();
        EXPECT_TRUE(connection.CloseSession());
    }
    ASSERT_TRUE(sink.WaitForMessages(3));
    const auto messages = sink.Messages();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(messages[i].data.find(std::string("by ") + hosts[i]), std::string::npos);
}

// An address in brackets is checked against the certificate as that address, as it is bare.
TEST_F(Ipv6, TheCertificateOfAnAddressInBracketsIsCheckedForTheAddress)
{
    TestCertificates certificates;  // "server" names ::1 among its addresses
    SmtpSink sink(SmtpSink::Options{"::1", {}, 0}, {certificates.Certificate("server"), certificates.Key("server")});
    for (const char* host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        SessionOptions options;
        options.host = host;
        options.port = sink.Port();
        options.security = TransportSecurity::StartTls;
        options.trustFile = certificates.TrustFile();
        CSMTPConnection connection;
        EXPECT_TRUE(connection.OpenSession(options)) << connection.LastFailure().detail;
        EXPECT_TRUE(connection.IsSecured());
        EXPECT_TRUE(connection.CloseSession());
    }
}

// The local address to bind to may be IPv6 too; one of the other family than every server
// address cannot be used.
TEST_F(Ipv6, BindsToALocalAddressOfTheServersFamily)
{
    SmtpSink sink(SmtpSink::Options{"::1", {}, 0});
    CSMTPConnection connection;
    SessionOptions options = PlainSession(sink.Port(), "only6.test");
    options.localAddress = "::1";
    EXPECT_TRUE(connection.OpenSession(options)) << GetLastError();
    EXPECT_TRUE(connection.CloseSession());
    options.localAddress = "127.0.0.1";
    EXPECT_FALSE(connection.OpenSession(options));
    EXPECT_EQ(GetLastError(), WSAEAFNOSUPPORT);
}

// A name that resolves fails with the error of its connect, not as a name that cannot be found.
TEST_F(Ipv6, NamesThatResolveButCannotBeReachedGiveTheConnectError)
{
    const int closedPort = ClosedPort(true);
    const struct {
        const char* host;
        DWORD error;
    } cases[] = {
        {"only6.test", WSAECONNREFUSED},
        {"unreach6.test", WSAENETUNREACH},
        {"[2001:db8::1]", WSAENETUNREACH},
        {"nowhere.test", WSAEINVAL},
        {"[only6.test]", WSAEINVAL},  // brackets hold an address, never a name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        CSMTPConnection connection;
        EXPECT_FALSE(connection.OpenSession(PlainSession(closedPort, c.host)));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(connection.LastFailure().stage, SessionStage::Connect);
    }
}

// The resolver's first address of dual.test drops the handshake; the second one, of the other
// family, is tried 250 ms later and answers.
TEST_F(Ipv6, HappyEyeballsGoesPastADeadFirstAddress)
{
    std::vector<wsock::SocketAddress> addresses;
    ASSERT_TRUE(wsock::resolve("dual.test", 25, addresses));
    ASSERT_EQ(addresses.size(), 2u);
    const bool ipv6First = addresses[0].family() == AF_INET6;
    LoopbackListener dead(LoopbackListener::Queue::Full, ipv6First);
    SmtpSink live(SmtpSink::Options{ipv6First ? "127.0.0.1" : "::1", {}, dead.Port()});

    CSMTPConnection connection;
    const auto start = Clock::now();
    ASSERT_TRUE(connection.OpenSession(PlainSession(dead.Port(), "dual.test")))
        << GetLastError();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    CMailMessage message;
    FillSmsMessage(message, "past a dead address");
    EXPECT_TRUE(connection.SendMail(message));
    EXPECT_TRUE(connection.CloseSession());
    EXPECT_TRUE(live.WaitForMessages(1));
}

}  // namespace
