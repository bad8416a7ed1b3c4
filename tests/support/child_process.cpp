/*
 * Runs a helper program with pipes on its standard input and output, collects what it prints and
 * ends it. ReadMore is the only reader of the pipe and appends to m_output. ReadLine takes from
 * that buffer line by line, and TakeOutput and Stop hand back whatever is left. Stop closes the
 * input, waits, kills if needed, reaps and closes the output pipe. The destructor calls Stop with
 * no grace, and a second Stop finds nothing left to close or reap.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace quillo::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder)
{
    // Both pipes close on exec, so the child keeps only the copies that dup2 places at descriptors
    // 0 and 1.
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawnp searches PATH for args[0] and passes this process's environment; it returns an
    // error number rather than setting errno.
    const int failed = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_stdin = input[1];
    m_stdout = output[0];
    // With m_pid at -1, Stop only closes the two remaining pipe ends before the throw.
    if (failed != 0) {
        m_pid = -1;
        Stop(std::chrono::milliseconds(0));
        throw std::runtime_error("cannot start " + argv.front());
    }
}

ChildProcess::~ChildProcess() { Stop(std::chrono::milliseconds(0)); }

bool ChildProcess::ReadMore(int waitMilliseconds)
{
    if (m_stdout < 0)
        return false;
    pollfd p{m_stdout, POLLIN, 0};
    // False on timeout or poll error; a hung-up pipe counts as ready, so end of file reaches the
    // read below.
    if (::poll(&p, 1, waitMilliseconds) <= 0)
        return false;
    char chunk[4096];
    ssize_t count;
    do {
        count = ::read(m_stdout, chunk, sizeof chunk);
    } while (count < 0 && errno == EINTR);
    // Zero is end of file: nothing is appended and callers stop reading.
    if (count <= 0)
        return false;
    m_output.append(chunk, static_cast<std::size_t>(count));
    return true;
}

bool ChildProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t end = m_output.find('\n');
        if (end != std::string::npos) {
            line = m_output.substr(0, end);
            m_output.erase(0, end + 1);
            return true;
        }
        // The wait is recomputed on each pass, so many short reads together stay within timeout,
        // and less than a millisecond left ends it. A partial last line stays in m_output for
        // TakeOutput or Stop.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadMore(static_cast<int>(left.count())))
            return false;
    }
}

std::string ChildProcess::TakeOutput()
{
    // ReadMore(0) never waits, so this drains only what is already in the pipe.
    while (ReadMore(0)) {
    }
    return std::exchange(m_output, {});
}

std::string ChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (m_stdin >= 0) {
        ::close(m_stdin);
        m_stdin = -1;
    }
    if (m_pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + grace;
        int status = 0;
        // A grace of 0 still gives one WNOHANG check before the kill; a waitpid error also ends
        // the loop.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            // Once the pipe is at end of file, poll returns at once, so the sleep keeps this loop
            // from spinning.
            if (!ReadMore(20))  // reading also keeps a chatty child from blocking on a full pipe
                ::usleep(20'000);
        }
        m_pid = -1;
    }
    if (m_stdout >= 0) {
        // Output the child wrote before exiting may still sit in the pipe; it is drained before
        // the end is closed.
        while (ReadMore(0)) {
        }
        ::close(m_stdout);
        m_stdout = -1;
    }
    return std::exchange(m_output, {});
}

std::uint16_t ReadReadyPort(std::unique_ptr<ChildProcess>& server, const std::string& word, const std::string& name,
                            std::chrono::milliseconds timeout)
{
    std::string line;
    const std::string prefix = word + " ";
    // rfind at position 0 is a prefix test. With word "port", the line "port 2525" yields 2525,
    // while "port x" gives 0 and fails the range check.
    if (server->ReadLine(line, timeout) && line.rfind(prefix, 0) == 0) {
        const int port = std::atoi(line.c_str() + prefix.size());
        if (port > 0 && port < 65536)
            return static_cast<std::uint16_t>(port);
    }
    // The rejected line comes first, then everything else printed within a second. reset destroys
    // the object, whose own Stop then has nothing left to do.
    const std::string said = line + server->Stop(std::chrono::seconds(1));
    server.reset();
    throw std::runtime_error(name + " did not start: " + said);
}

}  // namespace quillo::test
