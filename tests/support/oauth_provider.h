#pragma once
// The authorization server of the sign-in tests (tests/support/oauth/provider.js, npm's
// oidc-provider) on 127.0.0.1 over TLS for the lifetime of this object: the authorization code
// grant with PKCE for a public native client whose redirect is http://127.0.0.1:ANY-PORT/, the
// device authorization grant, refresh tokens that rotate, introspection and revocation (see
// tests/support/oauth/README.md). The constructor returns once it accepts connections; the
// destructor stops it.
//
// The SMTP server that takes token logins checked against it is NodeSmtpServer with
// TokenSmtpServerOptions(). SignIn() and Refresh() get tokens the standard way (through the
// scripted browser), for tests that need a token without signing in through the program.
#include "tests/support/child_process.h"
#include "tests/support/node_smtp_server.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

class OAuthProvider {
public:
    struct Options {
        std::string certificate;  // PEM files of the server's certificate and key (TestCertificates' "server")
        std::string key;
        std::string trustFile;    // the authority that signed them (TestCertificates::TrustFile)
        std::string clientId = "quillo-test";
        std::string password = "quillo-test-password";  // of every login at the sign-in page
        int accessTokenSeconds = 3600;
        int refreshTokenSeconds = 14 * 24 * 3600;
        int deviceCodeSeconds = 600;
        int deviceIntervalSeconds = 5;  // the device flow's polling interval
    };
    // What the token endpoint answered; error holds its error code ("invalid_grant", ...) when refused.
    struct Tokens {
        std::string access;
        std::string refresh;
        std::string scope;
        int expiresIn = 0;
        std::string error;
    };

    // Throws std::runtime_error when oidc-provider is not installed or the server does not start.
    explicit OAuthProvider(const Options& options);
    ~OAuthProvider();
    OAuthProvider(const OAuthProvider&) = delete;
    OAuthProvider& operator=(const OAuthProvider&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::string Issuer() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    std::string AuthorizationEndpoint() const { return Issuer() + "/auth"; }
    std::string TokenEndpoint() const { return Issuer() + "/token"; }
    std::string DeviceAuthorizationEndpoint() const { return Issuer() + "/device/auth"; }
    std::string IntrospectionEndpoint() const { return Issuer() + "/token/introspection"; }
    std::string RevocationEndpoint() const { return Issuer() + "/token/revocation"; }
    const Options& Settings() const { return m_options; }

    // Its lines since it started, one per token request ("token refresh_token ok", "token
    // refresh_token invalid_grant", "token device_code slow_down", ...) and per change below.
    std::string Events();

    // Ends every grant of account (of every account when empty): their refresh tokens are refused
    // with invalid_grant from now on, their access tokens no longer log in. Returns how many; -1
    // when the server could not be asked.
    int RevokeGrants(const std::string& account = {});
    // Forgets the access tokens of account (of every account) before they expire; refresh tokens stay good.
    int DropAccessTokens(const std::string& account = {});
    // Lifetimes in seconds for what is issued from now on; 0 leaves one as it is. False when the
    // server refused them or could not be asked.
    bool SetLifetimes(int accessTokenSeconds, int refreshTokenSeconds = 0, int deviceCodeSeconds = 0);

    // The authorization code flow with PKCE through the scripted browser, as login.
    Tokens SignIn(const std::string& scope, const std::string& login = "me@example.org");
    Tokens Refresh(const std::string& refreshToken);

    // npm's smtp-server taking XOAUTH2 and OAUTHBEARER logins, each token checked at this server's
    // introspection endpoint, with this server's certificate.
    NodeSmtpServer::Options TokenSmtpServerOptions(NodeSmtpServer::Tls tls = NodeSmtpServer::Tls::StartTls) const;

    // The scripted browser (tests/support/oauth/browser.py): the command a program under test
    // starts in place of xdg-open. Its settings come from OAUTH_BROWSER_* variables (README.md).
    static std::string BrowserPath();

private:
    std::string TestRoute(const std::string& pathAndQuery);
    Tokens RunClient(const std::vector<std::string>& command);

    Options m_options;
    std::unique_ptr<ChildProcess> m_server;
    std::uint16_t m_port = 0;
    std::string m_events;
};

}  // namespace quillo::test
