#pragma once
// Debian's Postfix for the lifetime of this object (tests/support/postfix/postfix_fixture.py): an
// instance of its own, its configuration, queue and log in a folder of the test's, listening on
// localhost port 25 (no login), 587 (STARTTLS before AUTH PLAIN or LOGIN, a login before MAIL) and
// 465 (TLS from the start, then a login), with PIPELINING and, unless turned off, CHUNKING. It
// takes every address and keeps every message as the client sent it. It starts only in a network
// namespace of the test's own (tests/support/run_in_netns.sh). The constructor returns once every
// port greets; the destructor stops Postfix and every process of it.
#include "tests/support/child_process.h"
#include "tests/support/stored_messages.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

class PostfixServer {
public:
    static constexpr std::uint16_t kPlainPort = 25;
    static constexpr std::uint16_t kSubmissionPort = 587;   // STARTTLS
    static constexpr std::uint16_t kSubmissionsPort = 465;  // implicit TLS

    struct Options {
        bool chunking = true;  // false: CHUNKING is left out of the reply to EHLO
        std::string user = "bench@example.org";  // the one login of 587 and 465
        std::string password = "bench-password";
        std::vector<std::string> refused;  // recipients answered "550 5.1.1 no such user" at RCPT
        std::string refusedWord;           // a message whose body holds it is refused at its end (550)
    };

    // Throws std::runtime_error when Postfix is not installed, this is no namespace of the test's
    // own, or it does not start.
    PostfixServer();
    explicit PostfixServer(const Options& options);
    ~PostfixServer();
    PostfixServer(const PostfixServer&) = delete;
    PostfixServer& operator=(const PostfixServer&) = delete;

    // Whether this process runs where a PostfixServer may start (run_in_netns.sh's namespace).
    static bool InOwnNetwork();

    // The messages delivered so far, in order: data is the message as the client sent it, secure
    // whether it came over TLS, user the login it came under. The recipients come in Postfix's
    // order (by domain), not necessarily in the order of the RCPTs.
    std::vector<StoredMessage> Messages() const;
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // The authority to trust: the server's certificate is for localhost and 127.0.0.1.
    std::string TrustFile() const { return m_folder.PathOf("certs/ca.pem"); }
    // Postfix's own log, for a failing test to show.
    std::string Log() const;

    static std::string ScriptPath();

private:
    TempFolder m_folder{"quillo-postfix"};
    std::unique_ptr<ChildProcess> m_server;
};

}  // namespace quillo::test
