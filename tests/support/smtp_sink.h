#pragma once
// A real SMTP server (Debian's aiosmtpd) on loopback for the lifetime of this object.
// It is started in the constructor, which returns once the server accepts connections,
// and stopped (killed and reaped) in the destructor.
#include "tests/support/child_process.h"
#include "tests/support/stored_messages.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

class SmtpSink {
public:
    using Message = StoredMessage;

    // Logins that aiosmtpd itself offers (LOGIN, PLAIN, over plain text), for one user.
    struct Login {
        std::string user;
        std::string password;
    };

    // Where it listens and what it refuses, beyond the defaults.
    struct Options {
        std::string host = "127.0.0.1";    // "::1" for IPv6
        std::vector<std::string> refused;  // recipients answered 550 at RCPT TO
        std::uint16_t port = 0;            // 0: a free one
    };

    // STARTTLS offered (not required) with a certificate and its key, PEM files.
    struct StartTls {
        std::string certificate;
        std::string key;
    };

    // Throws std::runtime_error when the server cannot be started (in time).
    SmtpSink();
    explicit SmtpSink(const Login& login);
    explicit SmtpSink(const Options& options);
    SmtpSink(const Options& options, const StartTls& startTls);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    std::uint16_t Port() const { return m_port; }
    // The messages accepted so far, in order of arrival.
    std::vector<Message> Messages() const;
    // Waits until at least count messages have been stored; true when they have.
    bool WaitForMessages(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // Where the server script lives, for tests that run it themselves.
    static std::filesystem::path ScriptPath();

private:
    void Start(const std::vector<std::string>& extraArguments);

    TempFolder m_folder{"quillo-sink"};
    std::unique_ptr<ChildProcess> m_server;
    std::uint16_t m_port = 0;
};

}  // namespace quillo::test
