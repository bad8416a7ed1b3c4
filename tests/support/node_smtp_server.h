#pragma once
// npm's smtp-server on loopback for the lifetime of this object (tests/smtp/node/smtp_server.js):
// plain, STARTTLS or implicit TLS, with logins for one user or token logins checked at an
// authorization server (OAuthProvider), keeping every message and every piece of SMTP text it reads. The constructor returns once it accepts connections; the
// destructor stops it.
#include "tests/support/child_process.h"
#include "tests/support/stored_messages.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

class NodeSmtpServer {
public:
    enum class Tls { Off, StartTls, Implicit };
    // Token logins (XOAUTH2, OAUTHBEARER): each token is looked up at an introspection endpoint
    // (OAuthProvider::TokenSmtpServerOptions fills this in).
    struct TokenCheck {
        std::string introspectionEndpoint;  // empty: no token logins
        std::string client;                 // "ID:SECRET", the server's own credentials there
        std::string trustFile;              // the authority of the endpoint's certificate
        std::string scopes;                 // a token must carry one of these (comma-separated); empty: any provider's SMTP scope
        bool refuseAtOnce = false;          // "535 5.7.3" at once, not the 334 challenge and then 535
    };
    struct Options {
        Tls tls = Tls::Off;
        std::string certificate;  // PEM files of the server's certificate and key (StartTls, Implicit)
        std::string key;
        std::string user;         // the one login accepted; empty: every login is refused
        std::string password;
        std::string methods = "PLAIN,LOGIN,CRAM-MD5";
        bool authRequired = false;
        bool hideStartTls = false;
        bool hidePipelining = false;
        std::string banner;       // the greeting's text after the server's name
        TokenCheck tokens;
    };
    // One read of SMTP text by the server, as that read gave it.
    struct Chunk {
        bool secure;
        std::string text;
    };

    // Throws std::runtime_error when smtp-server is not installed or does not start.
    explicit NodeSmtpServer(const Options& options);
    ~NodeSmtpServer();
    NodeSmtpServer(const NodeSmtpServer&) = delete;
    NodeSmtpServer& operator=(const NodeSmtpServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::vector<StoredMessage> Messages() const { return ReadStoredMessages(m_folder.Path()); }
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        return WaitForStoredMessages(m_folder.Path(), count, timeout);
    }
    // Every piece of SMTP text read so far, over all connections, in order.
    std::vector<Chunk> Received() const;
    // The login attempts so far, one "login METHOD USER ok|refused" line each (a refused token
    // adds why: "inactive", "scope", "user" or "unavailable").
    std::string Logins();

    // The script, for tests that run it themselves.
    static std::string ScriptPath();

private:
    TempFolder m_folder{"quillo-smtp-server"};
    std::unique_ptr<ChildProcess> m_server;
    std::uint16_t m_port = 0;
    std::string m_logins;
};

}  // namespace quillo::test
