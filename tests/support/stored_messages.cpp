/*
 * Reads the messages a test server stored as numbered file pairs in a folder, and polls that
 * folder until enough of them exist.
 */
#include "tests/support/stored_messages.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace quillo::test {
namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the message bytes, CRLF line ends included, exactly as stored.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<StoredMessage> ReadStoredMessages(const std::filesystem::path& folder)
{
    std::vector<StoredMessage> messages;
    // Numbers are tried from 1 upward, and the first missing n.env ends the list, so messages
    // after a gap are never returned.
    for (std::size_t n = 1;; ++n) {
        const auto base = folder / std::to_string(n);
        auto envelope = base;
        envelope += ".env";
        if (!std::filesystem::exists(envelope))
            break;
        StoredMessage message;
        std::istringstream lines(ReadFile(envelope));
        for (std::string line; std::getline(lines, line);) {
            // Lines are matched by prefix, so "from a@b" gives mailFrom "a@b"; "secure no" and any
            // unknown line leave the defaults.
            if (line.rfind("from ", 0) == 0)
                message.mailFrom = line.substr(5);
            else if (line.rfind("rcpt ", 0) == 0)
                message.rcptTos.push_back(line.substr(5));
            else if (line.rfind("user ", 0) == 0)
                message.user = line.substr(5);
            else if (line == "secure yes")
                message.secure = true;
        }
        auto data = base;
        data += ".eml";
        message.data = ReadFile(data);
        messages.push_back(std::move(message));
    }
    return messages;
}

bool WaitForStoredMessages(const std::filesystem::path& folder, std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Every poll rereads all stored files. A count of 0 is met at once, and a zero timeout
        // still checks once before giving up.
        if (ReadStoredMessages(folder).size() >= count)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace quillo::test
