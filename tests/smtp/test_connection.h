#pragma once
// Helpers shared by the SMTP tests: a connection the test may connect directly, or put on a
// server in memory, and scripts for the scripted peer and the server in memory.
#include "smtp/smtp_connection.h"
#include "tests/smtp/memory_peer.h"
#include "tests/smtp/plain_session.h"
#include "tests/support/scripted_peer.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace quillo::test {

// A connection that can be connected without the session's greeting, so the reply reader can
// be driven on its own.
class TestConnection : public CSMTPConnection {
public:
    TestConnection() = default;
    // A connection whose conversation runs over peer, in memory.
    explicit TestConnection(MemoryPeer& peer) { UseTransport(peer); }

    // Connects to the scripted peer on port, or to the server in memory whatever the port.
    bool ConnectOnly(std::uint16_t port = 25)
    {
        SessionFailure failure;
        return Transport().Connect("127.0.0.1", port, nullptr, failure);
    }
    SOCKET Handle() const { return Transport().Handle(); }
    using CSMTPConnection::SendCommand;
};

using Script = std::vector<ScriptedPeer::Step>;

// Joins pieces of a script: single steps and ScriptedPeer::Answer pairs.
inline Script Steps(std::initializer_list<Script> parts)
{
    Script all;
    for (const Script& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The name the client greets with in these tests: the host's fully qualified name as
// `hostname --fqdn` finds it, else the address literal of loopback, where the tests connect.
inline std::string ExpectedHelloName()
{
    std::string name;
    if (FILE* pipe = ::popen("hostname --fqdn 2>/dev/null", "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, pipe) != nullptr)
            name = line;
        ::pclose(pipe);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    const bool qualified = name.find('.') != std::string::npos && name.rfind("localhost", 0) != 0;
    return qualified ? name : "[127.0.0.1]";
}

// How many descriptors the process holds now.
inline std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count - 1;  // the listing's own
}

}  // namespace quillo::test
