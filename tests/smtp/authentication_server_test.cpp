// The logins against real servers that implement them: npm's smtp-server on loopback
// (tests/support/node_smtp_server.h), accepting one user and refusing anything else, and
// aiosmtpd's own LOGIN, whose prompts are not the usual words.
#include "smtp/smtp_connection.h"
#include "tests/smtp/plain_session.h"

#include "tests/support/node_smtp_server.h"
#include "tests/support/smtp_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kUser = "alice@example.test";
constexpr const char* kPassword = "s3cret pass+/=";

quillo::test::NodeSmtpServer::Options OneUser()
{
    quillo::test::NodeSmtpServer::Options options;
    options.user = kUser;
    options.password = kPassword;
    return options;
}

}  // namespace

// LOGIN and CRAM-MD5 succeed with the right password and are refused with a wrong one, as
// the server itself judged them. (smtp-server has no "AUTH LOGIN PLAIN" dialogue.)
TEST(AuthenticationAgainstRealServer, LogsInWithEachMechanismAndIsRefusedAWrongPassword)
{
    quillo::test::NodeSmtpServer server(OneUser());
    struct Case {
        AuthMechanism mechanism;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        {Login, kPassword, true},
        {CramMd5, kPassword, true},
        {Login, "wrong", false},
        {CramMd5, "wrong", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mechanism == Login ? "LOGIN" : "CRAM-MD5") + " with " + c.password);
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        const bool opened = connection.OpenSession(quillo::test::WithLogin(quillo::test::PlainSession(server.Port()), c.mechanism, kUser, c.password));
        EXPECT_EQ(opened, c.accepted) << connection.GetLastReply();
        if (opened) {
            EXPECT_EQ(connection.GetLastReplyCode(), 235);
            EXPECT_TRUE(connection.CloseSession());
        } else {
            EXPECT_EQ(GetLastError(), WSAEPROTONOSUPPORT);  // the 535, not a time-out
            EXPECT_EQ(connection.GetLastReplyCode(), 535);  // kept after the QUIT that followed
        }
        EXPECT_FALSE(connection.IsConnected());
    }
    EXPECT_EQ(server.Logins(), std::string("login LOGIN ") + kUser + " ok\n" +
                                 "login CRAM-MD5 " + kUser + " ok\n" +
                                 "login LOGIN " + kUser + " refused\n" +
                                 "login CRAM-MD5 " + kUser + " refused\n");
}

// aiosmtpd prompts with "User Name\0" and "Password\0": LOGIN answers whatever the prompts say.
TEST(AuthenticationAgainstRealServer, LoginAnswersAiosmtpdsOwnPrompts)
{
    quillo::test::SmtpSink sink({kUser, kPassword});
    for (const char* password : {kPassword, "wrong"}) {
        SCOPED_TRACE(password);
        CSMTPConnection connection;
        connection.SetReplyTimeout(20000);
        const bool opened = connection.OpenSession(quillo::test::WithLogin(quillo::test::PlainSession(sink.Port()), Login, kUser, password));
        EXPECT_EQ(opened, std::string_view(password) == kPassword) << connection.GetLastReply();
        if (opened)
            EXPECT_TRUE(connection.CloseSession());
        else
            EXPECT_EQ(connection.LastFailure().replyCode, 535);
    }
}
