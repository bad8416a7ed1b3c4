/*
 * Starts the Node smtp-server script with flags built from Options and waits for its "port N"
 * line. It then reads what the script records: messages and received.log in a temporary folder,
 * and login lines on its standard output.
 */
#include "tests/support/node_smtp_server.h"

#include <fstream>
#include <stdexcept>

namespace quillo::test {
namespace {

const std::filesystem::path kNodeFolder = std::filesystem::path(QUILLO_SOURCE_DIR) / "tests/smtp/node";

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    // Each pair of hex digits becomes one byte, and an odd last digit is ignored, so five digits
    // give two bytes. std::stoi throws on a pair that is not hex.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

std::string NodeSmtpServer::ScriptPath() { return (kNodeFolder / "smtp_server.js").string(); }

NodeSmtpServer::NodeSmtpServer(const Options& options)
{
    // Fails before spawning anything when the package folder is absent.
    if (!std::filesystem::exists(kNodeFolder / "node_modules/smtp-server"))
        throw std::runtime_error("smtp-server is not installed: run scripts/install-test-deps.sh");
    std::vector<std::string> argv{"node", ScriptPath(), "--out", m_folder.Path().string(), "--methods", options.methods};
    // Tls maps to the --tls word, and the certificate and key are passed only when TLS is on.
    const char* tls = options.tls == Tls::Implicit ? "implicit" : options.tls == Tls::StartTls ? "starttls" : "off";
    argv.insert(argv.end(), {"--tls", tls});
    if (options.tls != Tls::Off)
        argv.insert(argv.end(), {"--cert", options.certificate, "--key", options.key});
    if (!options.user.empty())
        argv.insert(argv.end(), {"--user", options.user, "--password", options.password});
    if (options.authRequired)
        argv.emplace_back("--auth-required");
    if (options.hideStartTls)
        argv.emplace_back("--hide-starttls");
    if (options.hidePipelining)
        argv.emplace_back("--hide-pipelining");
    if (!options.banner.empty())
        argv.insert(argv.end(), {"--banner", options.banner});
    // An empty introspection endpoint leaves token logins off and skips every --oauth flag.
    if (const TokenCheck& tokens = options.tokens; !tokens.introspectionEndpoint.empty()) {
        argv.insert(argv.end(), {"--oauth-introspect", tokens.introspectionEndpoint, "--oauth-client", tokens.client,
                                 "--oauth-ca", tokens.trustFile, "--oauth-refusal", tokens.refuseAtOnce ? "reply" : "challenge"});
        if (!tokens.scopes.empty())
            argv.insert(argv.end(), {"--oauth-scopes", tokens.scopes});
    }
    // The script runs with the node folder as its working folder. ReadReadyPort stops it and
    // throws when no "port N" line comes within 30 seconds.
    m_server = std::make_unique<ChildProcess>(argv, kNodeFolder);
    m_port = ReadReadyPort(m_server, "port", "the smtp-server script");
}

NodeSmtpServer::~NodeSmtpServer()
{
    if (m_server)
        m_server->Stop(std::chrono::seconds(5));
}

std::vector<NodeSmtpServer::Chunk> NodeSmtpServer::Received() const
{
    std::vector<Chunk> chunks;
    std::ifstream log(m_folder.Path() / "received.log");
    // Each record is a kind word followed by a hex string; kind "tls" marks text read over TLS.
    for (std::string kind, hex; log >> kind >> hex;)
        chunks.push_back({kind == "tls", FromHex(hex)});
    return chunks;
}

std::string NodeSmtpServer::Logins()
{
    // TakeOutput empties the child's buffer, so the lines are kept in m_logins and each call
    // returns all of them so far.
    m_logins += m_server->TakeOutput();
    return m_logins;
}

}  // namespace quillo::test
