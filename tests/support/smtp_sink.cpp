/*
 * Starts the aiosmtpd script under Python as a child process. Its first argument is this object's
 * temporary folder, followed by whatever arguments the constructor chose. The port is what
 * ReadReadyPort returns for the child's "ready" announcement within 30 seconds. Messages are read
 * straight from that folder.
 */
#include "tests/support/smtp_sink.h"

namespace quillo::test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);

}  // namespace

std::filesystem::path SmtpSink::ScriptPath()
{
    return std::filesystem::path(QUILLO_SMTP_SINK_SCRIPT);
}

SmtpSink::SmtpSink() { Start({}); }

// The login goes to the script as --login, then the user, then the password.
SmtpSink::SmtpSink(const Login& login) { Start({"--login", login.user, login.password}); }

SmtpSink::SmtpSink(const Options& options) : SmtpSink(options, {}) {}

SmtpSink::SmtpSink(const Options& options, const StartTls& startTls)
{
    // The port is passed as given, so the default 0 goes as "0".
    std::vector<std::string> arguments{"--host", options.host, "--port", std::to_string(options.port)};
    for (const std::string& address : options.refused) {
        arguments.push_back("--refuse");
        arguments.push_back(address);
    }
    // An empty certificate, as from the Options-only constructor, leaves --starttls out.
    if (!startTls.certificate.empty())
        arguments.insert(arguments.end(), {"--starttls", startTls.certificate, startTls.key});
    Start(arguments);
}

void SmtpSink::Start(const std::vector<std::string>& extraArguments)
{
    std::vector<std::string> argv{"/usr/bin/python3", ScriptPath().string(), m_folder.Path().string()};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    m_server = std::make_unique<ChildProcess>(argv);
    m_port = ReadReadyPort(m_server, "ready", "smtp sink", kStartTimeout);
}

SmtpSink::~SmtpSink()
{
    // Stop is given a zero wait.
    if (m_server)
        m_server->Stop(std::chrono::milliseconds(0));
}

std::vector<SmtpSink::Message> SmtpSink::Messages() const { return ReadStoredMessages(m_folder.Path()); }

bool SmtpSink::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const
{
    return WaitForStoredMessages(m_folder.Path(), count, timeout);
}

}  // namespace quillo::test
