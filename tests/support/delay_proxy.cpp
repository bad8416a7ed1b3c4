/*
 * Runs the Python delay proxy as a child process, learns its listening ports from its first line,
 * and reads the per-connection log it writes into a temporary folder. Links rereads the whole log
 * on each call, and WaitForLinks polls it until enough connections have ended.
 */
#include "tests/support/delay_proxy.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillo::test {

DelayProxy::DelayProxy(const std::vector<std::uint16_t>& targets, std::chrono::milliseconds roundTrip)
{
    std::vector<std::string> argv{"/usr/bin/python3", std::string(QUILLO_SOURCE_DIR) + "/tests/support/delay_proxy.py",
                                  "--rtt-ms", std::to_string(roundTrip.count()), "--log", m_folder.PathOf("links.log")};
    for (const std::uint16_t target : targets)
        argv.push_back("0=" + std::to_string(target));
    m_proxy = std::make_unique<ChildProcess>(argv);
    std::string line;
    // With targets {2525, 4433}, the line "ready 40001 40002" gives m_ports {40001, 40002}. Any
    // other count, including no ready line at all, fails.
    if (m_proxy->ReadLine(line, std::chrono::seconds(30)) && line.rfind("ready ", 0) == 0) {
        std::istringstream words(line.substr(6));
        for (unsigned port; words >> port;)
            m_ports.push_back(static_cast<std::uint16_t>(port));
    }
    if (m_ports.size() != targets.size()) {
        const std::string said = line + m_proxy->Stop(std::chrono::seconds(1));
        m_proxy.reset();
        throw std::runtime_error("the delay proxy did not start: " + said);
    }
}

DelayProxy::~DelayProxy()
{
    // Closing its input and allowing five seconds gives the proxy time to end on its own before it
    // is killed.
    if (m_proxy)
        m_proxy->Stop(std::chrono::seconds(5));
}

std::vector<DelayProxy::Link> DelayProxy::Links() const
{
    // "port P flights N sizes B1,B2,... answered M", one line per connection.
    std::vector<Link> links;
    // A log not yet written yields no links.
    std::ifstream log(m_folder.PathOf("links.log"));
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        Link link;
        std::string key, sizes;
        std::size_t count = 0;
        unsigned port = 0;
        // Each label word is read into key and discarded. For example, "port 40001 flights 2 sizes
        // 31,120 answered 2" gives port 40001, flights {31, 120} and answered 2.
        words >> key >> port >> key >> count >> key >> sizes >> key >> link.answered;
        link.port = static_cast<std::uint16_t>(port);
        std::istringstream list(sizes);
        for (std::string size; std::getline(list, size, ',');) {
            // A "-" entry adds nothing, so "sizes -" leaves flights empty.
            if (size != "-")
                link.flights.push_back(std::stoul(size));
        }
        links.push_back(std::move(link));
    }
    return links;
}

bool DelayProxy::WaitForLinks(std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Rereads the log every 10 ms and returns false once the deadline passes with fewer than count
    // links.
    while (Links().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace quillo::test
