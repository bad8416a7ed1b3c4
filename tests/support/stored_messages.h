#pragma once
// The messages a test server keeps in a folder: for the n-th, n.eml (the data as received) and
// n.env ("from A", one "rcpt A" per recipient, optionally "user U" and "secure yes|no"), n.env
// written last, so a message whose n.env exists is complete.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo::test {

struct StoredMessage {
    std::string mailFrom;              // envelope sender
    std::vector<std::string> rcptTos;  // envelope recipients, in order
    std::string data;                  // the message bytes received after DATA
    std::string user;                  // the login it came under; empty without one
    bool secure = false;               // whether it came over TLS
};

// The messages stored so far, in order of arrival.
std::vector<StoredMessage> ReadStoredMessages(const std::filesystem::path& folder);
// Waits until at least count messages are stored; true when they are.
bool WaitForStoredMessages(const std::filesystem::path& folder, std::size_t count, std::chrono::milliseconds timeout);

}  // namespace quillo::test
