#pragma once
// A helper program a test runs beside itself (a server), with pipes on its standard input and
// output. Our servers stop when their standard input closes; Stop() also kills and reaps one
// that lingers, so no child outlives its object.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillo::test {

class ChildProcess {
public:
    // Starts argv[0], looked up in PATH, in folder (empty: this process's folder).
    // Throws std::runtime_error when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output, without the LF; false at its end or after timeout.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout);
    // Everything it has printed so far that no ReadLine took, without waiting.
    std::string TakeOutput();
    // Closes its standard input, waits up to grace for it to end, then kills it; reaps it.
    // Returns what it printed that no ReadLine or TakeOutput took.
    std::string Stop(std::chrono::milliseconds grace);

private:
    bool ReadMore(int waitMilliseconds);

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_output;
};

// The port of a server that prints "WORD PORT" as its first line once it accepts connections.
// When another line comes, or none within timeout, the server is stopped (server is reset) and
// std::runtime_error says what it printed, after "NAME did not start: ".
std::uint16_t ReadReadyPort(std::unique_ptr<ChildProcess>& server, const std::string& word, const std::string& name,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace quillo::test
