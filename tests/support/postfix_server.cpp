/*
 * Runs Postfix through the Python fixture script as a child process, passing this object's
 * temporary folder, the login and the options as arguments. It counts as started once the first
 * line begins with "ready " within 60 seconds. After that, messages are read from the folder's
 * mail subfolder and the log from its maillog file, and the child runs until the destructor stops
 * it.
 */
#include "tests/support/postfix_server.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillo::test {

std::string PostfixServer::ScriptPath()
{
    return std::string(QUILLO_SOURCE_DIR) + "/tests/support/postfix/postfix_fixture.py";
}

// Only the presence of QUILLO_TEST_NETNS counts; its value is never looked at.
bool PostfixServer::InOwnNetwork() { return std::getenv("QUILLO_TEST_NETNS") != nullptr; }

PostfixServer::PostfixServer() : PostfixServer(Options{}) {}

PostfixServer::PostfixServer(const Options& options)
{
    std::vector<std::string> argv{"/usr/bin/python3", ScriptPath(), m_folder.Path().string(),
                                  "--user", options.user, options.password};
    // Flags follow the fixed arguments, with one --refuse pair per refused address, in the order
    // of options.refused.
    if (!options.chunking)
        argv.emplace_back("--no-chunking");
    for (const std::string& address : options.refused)
        argv.insert(argv.end(), {"--refuse", address});
    if (!options.refusedWord.empty())
        argv.insert(argv.end(), {"--refuse-word", options.refusedWord});
    m_server = std::make_unique<ChildProcess>(argv);
    std::string line;
    // rfind at position 0 is a prefix test. A time-out, an early end or any other first line fails
    // the start, and the error carries that line followed by the text Stop returns.
    if (!m_server->ReadLine(line, std::chrono::seconds(60)) || line.rfind("ready ", 0) != 0) {
        const std::string said = line + m_server->Stop(std::chrono::seconds(30));
        m_server.reset();
        throw std::runtime_error("Postfix did not start: " + said);
    }
}

PostfixServer::~PostfixServer()
{
    if (m_server)
        m_server->Stop(std::chrono::seconds(30));
}

std::vector<StoredMessage> PostfixServer::Messages() const { return ReadStoredMessages(m_folder.Path() / "mail"); }

bool PostfixServer::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const
{
    return WaitForStoredMessages(m_folder.Path() / "mail", count, timeout);
}

std::string PostfixServer::Log() const
{
    std::ifstream in(m_folder.Path() / "maillog");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quillo::test
