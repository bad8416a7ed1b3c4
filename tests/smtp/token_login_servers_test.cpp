// The sign-in tests' servers as C++ tests start them (tests/support/oauth_provider.h): the
// authorization server gives tokens the standard way, refresh tokens rotate, and npm's
// smtp-server takes an XOAUTH2 login only with a token the authorization server still knows,
// refusing any other with the providers' challenge and then 535.
#include "mime/base64_codec.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/oauth_provider.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quillo::test::NodeSmtpServer;
using quillo::test::OAuthProvider;

constexpr const char* kUser = "me@example.org";

// The replies to EHLO's AUTH line, to AUTH XOAUTH2 with token for user and, after a 334
// challenge (shown decoded), to the empty line that answers it; joined by " / ".
std::string XOAuth2Exchange(std::uint16_t port, const std::string& token)
{
    quillo::test::TestConnection connection;
    connection.SetReplyTimeout(20000);
    if (!connection.ConnectOnly(port) || !connection.ExpectReply(220) || !connection.SendCommand("EHLO test.example")
        || !connection.ExpectReply(250))
        return "no session: " + connection.GetLastReply();
    if (connection.GetLastReply().find("AUTH XOAUTH2 OAUTHBEARER") == std::string::npos)
        return "not offered: " + connection.GetLastReply();
    const std::string message = std::string("user=") + kUser + "\x01" "auth=Bearer " + token + "\x01\x01";
    CBase64Codec codec;
    codec.EncodeBuffer(message.data(), static_cast<std::uint32_t>(message.size()));
    connection.SendCommand(std::string("AUTH XOAUTH2 ") + codec.GetBase64Text());
    connection.ExpectReply(235);
    if (connection.GetLastReplyCode() != 334)
        return connection.GetLastReply();
    codec.DecodeString(connection.GetLastReply().c_str() + 4);
    std::string exchange = "334 " + std::string(reinterpret_cast<const char*>(codec.GetPlainData()));
    connection.SendCommand("");
    connection.ExpectReply(535);
    return exchange + " / " + connection.GetLastReply();
}

}  // namespace

TEST(TokenLoginServers, TokensLogInUntilTheyAreDroppedOrTheirGrantIsRevoked)
{
    quillo::test::TestCertificates certificates;
    OAuthProvider provider({certificates.Certificate("server"), certificates.Key("server"), certificates.TrustFile()});
    NodeSmtpServer server(provider.TokenSmtpServerOptions(NodeSmtpServer::Tls::Off));
    const std::string refused =
        R"(334 {"status":"400","schemes":"Bearer","scope":"https://outlook.office.com/SMTP.Send https://mail.google.com/ )"
        R"(mail-w https://www.fastmail.com/dev/protocol-smtp"} / 535 Error: Username and Password not accepted)";

    const OAuthProvider::Tokens first = provider.SignIn("https://mail.google.com/");
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.scope, "https://mail.google.com/");
    EXPECT_EQ(first.expiresIn, 3600);
    EXPECT_EQ(XOAuth2Exchange(server.Port(), first.access), "235 Authentication successful");

    // Rotation: the used refresh token is refused, and its grant ends with it.
    const OAuthProvider::Tokens rotated = provider.Refresh(first.refresh);
    ASSERT_EQ(rotated.error, "");
    EXPECT_NE(rotated.refresh, first.refresh);
    EXPECT_EQ(provider.Refresh(first.refresh).error, "invalid_grant");
    EXPECT_EQ(XOAuth2Exchange(server.Port(), rotated.access), refused);

    // Access tokens forgotten early: refused, and the refresh token still gets a new one.
    const OAuthProvider::Tokens second = provider.SignIn("https://outlook.office.com/SMTP.Send offline_access");
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(provider.DropAccessTokens(kUser), 1);
    EXPECT_EQ(XOAuth2Exchange(server.Port(), second.access), refused);
    const OAuthProvider::Tokens renewed = provider.Refresh(second.refresh);
    ASSERT_EQ(renewed.error, "");
    EXPECT_EQ(XOAuth2Exchange(server.Port(), renewed.access), "235 Authentication successful");

    // The account's grants revoked: its refresh and access tokens are refused.
    EXPECT_EQ(provider.RevokeGrants(kUser), 1);
    EXPECT_EQ(provider.Refresh(renewed.refresh).error, "invalid_grant");
    EXPECT_EQ(XOAuth2Exchange(server.Port(), renewed.access), refused);

    EXPECT_TRUE(provider.SetLifetimes(5));
    EXPECT_EQ(provider.SignIn("https://mail.google.com/").expiresIn, 5);

    const std::string user = std::string(" ") + kUser + " ";
    EXPECT_EQ(server.Logins(), "login XOAUTH2" + user + "ok\n" + "login XOAUTH2" + user + "refused inactive\n" +
                                   "login XOAUTH2" + user + "refused inactive\n" + "login XOAUTH2" + user + "ok\n" +
                                   "login XOAUTH2" + user + "refused inactive\n");
    EXPECT_EQ(provider.Events(), "token authorization_code ok\ntoken refresh_token ok\ntoken refresh_token invalid_grant\n"
                                 "token authorization_code ok\ndropped 1\ntoken refresh_token ok\nrevoked 1\n"
                                 "token refresh_token invalid_grant\nlifetimes access=5 refresh=1209600 device=600 interval=5\n"
                                 "token authorization_code ok\n");
}
