/*
 * Runs a Node authorization server as a child process and drives it from tests. curl posts to its
 * /test routes to change its state, and a Python client signs in or refreshes, with its "name
 * value" lines turned into Tokens. The stored Options supply the client id, password and trust
 * file for each call. TokenSmtpServerOptions points an SMTP server's token checks at this same
 * provider.
 */
#include "tests/support/oauth_provider.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace quillo::test {
namespace {

const std::filesystem::path kOAuthFolder = std::filesystem::path(QUILLO_SOURCE_DIR) / "tests/support/oauth";
// The same credentials go to the provider's --introspection flag and into each token SMTP server's
// options, so the two agree.
const std::string kIntrospectionClient = "smtp-server:smtp-secret";

// The whole number after "\"name\":" in a flat JSON answer; -1 without one.
int JsonNumber(const std::string& json, const std::string& name)
{
    const std::size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos)
        return -1;
    // Skips the quotes, name and colon. With name "revoked" in {"revoked":3}, the match is at 1
    // and atoi starts at 1+7+3=11, giving 3. A value that is not a number gives 0.
    return std::atoi(json.c_str() + at + name.size() + 3);
}

}  // namespace

std::string OAuthProvider::BrowserPath() { return (kOAuthFolder / "browser.py").string(); }

OAuthProvider::OAuthProvider(const Options& options) : m_options(options)
{
    if (!std::filesystem::exists(kOAuthFolder / "node_modules/oidc-provider"))
        throw std::runtime_error("oidc-provider is not installed: run scripts/install-test-deps.sh");
    // Lifetimes are passed as whole seconds. The provider runs in the oauth folder and must print
    // "ready PORT" within 30 seconds.
    m_server = std::make_unique<ChildProcess>(std::vector<std::string>{
        "node", (kOAuthFolder / "provider.js").string(), "--cert", options.certificate, "--key", options.key,
        "--client-id", options.clientId, "--password", options.password, "--introspection", kIntrospectionClient,
        "--access-ttl", std::to_string(options.accessTokenSeconds), "--refresh-ttl", std::to_string(options.refreshTokenSeconds),
        "--device-ttl", std::to_string(options.deviceCodeSeconds), "--device-interval", std::to_string(options.deviceIntervalSeconds)},
        kOAuthFolder);
    m_port = ReadReadyPort(m_server, "ready", "the authorization server");
}

OAuthProvider::~OAuthProvider()
{
    if (m_server)
        m_server->Stop(std::chrono::seconds(5));
}

std::string OAuthProvider::Events()
{
    // TakeOutput empties the child's buffer, so the events are kept in m_events and each call
    // returns all of them so far.
    m_events += m_server->TakeOutput();
    return m_events;
}

std::string OAuthProvider::TestRoute(const std::string& pathAndQuery)
{
    // --noproxy "*" keeps proxy settings in the environment from taking the request, and
    // --max-time 20 ends curl before Stop's 30-second grace runs out. Only standard output is
    // kept, so a failed request returns an empty answer and JsonNumber then gives -1.
    ChildProcess curl({"curl", "-sS", "--noproxy", "*", "--max-time", "20", "--cacert", m_options.trustFile, "-X", "POST", Issuer() + pathAndQuery});
    return curl.Stop(std::chrono::seconds(30));
}

int OAuthProvider::RevokeGrants(const std::string& account)
{
    // An empty account adds no query.
    return JsonNumber(TestRoute("/test/revoke-grants" + (account.empty() ? "" : "?account=" + account)), "revoked");
}

int OAuthProvider::DropAccessTokens(const std::string& account)
{
    return JsonNumber(TestRoute("/test/drop-access-tokens" + (account.empty() ? "" : "?account=" + account)), "dropped");
}

bool OAuthProvider::SetLifetimes(int accessTokenSeconds, int refreshTokenSeconds, int deviceCodeSeconds)
{
    std::string query;
    for (const auto& [name, seconds] : {std::pair{"access", accessTokenSeconds}, std::pair{"refresh", refreshTokenSeconds},
                                        std::pair{"device", deviceCodeSeconds}}) {
        // Only positive values are sent, so (60, 0, 30) gives "?access=60&device=30".
        if (seconds > 0)
            query += (query.empty() ? "?" : "&") + std::string(name) + "=" + std::to_string(seconds);
    }
    // True when the answer reports a positive access lifetime.
    return JsonNumber(TestRoute("/test/lifetimes" + query), "access") > 0;
}

OAuthProvider::Tokens OAuthProvider::RunClient(const std::vector<std::string>& command)
{
    std::vector<std::string> argv{"/usr/bin/python3", (kOAuthFolder / "oauth_client.py").string(), "--issuer", Issuer(),
                                  "--ca", m_options.trustFile, "--client-id", m_options.clientId, "--lines"};
    argv.insert(argv.end(), command.begin(), command.end());
    ChildProcess client(argv);
    // Stop closes the client's input, waits up to 150 seconds for it to finish and returns
    // everything it printed.
    std::istringstream lines(client.Stop(std::chrono::seconds(150)));
    Tokens tokens;
    // Each line is a name word, then the rest of the line after the spaces as its value. Unknown
    // names are ignored, and a later line with the same name wins.
    for (std::string name, value; lines >> name && std::getline(lines >> std::ws, value);) {
        if (name == "access_token")
            tokens.access = value;
        else if (name == "refresh_token")
            tokens.refresh = value;
        else if (name == "scope")
            tokens.scope = value;
        else if (name == "expires_in")
            tokens.expiresIn = std::atoi(value.c_str());
        else if (name == "error")
            tokens.error = value;
    }
    // An answer with neither a token nor an error still reads as a failure.
    if (tokens.access.empty() && tokens.error.empty())
        tokens.error = "no answer";
    return tokens;
}

OAuthProvider::Tokens OAuthProvider::SignIn(const std::string& scope, const std::string& login)
{
    return RunClient({"sign-in", "--scope", scope, "--login", login, "--password", m_options.password});
}

OAuthProvider::Tokens OAuthProvider::Refresh(const std::string& refreshToken) { return RunClient({"refresh", refreshToken}); }

NodeSmtpServer::Options OAuthProvider::TokenSmtpServerOptions(NodeSmtpServer::Tls tls) const
{
    NodeSmtpServer::Options options;
    options.tls = tls;
    options.certificate = m_options.certificate;
    options.key = m_options.key;
    options.methods = "XOAUTH2,OAUTHBEARER";
    // No scope list and no immediate refusal are set, and the trust file lets the SMTP server
    // verify the provider's certificate.
    options.tokens = {IntrospectionEndpoint(), kIntrospectionClient, m_options.trustFile, "", false};
    return options;
}

}  // namespace quillo::test
