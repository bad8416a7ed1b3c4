#include "send/password_command.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Far longer than any password; what comes after it on the first line is refused, not cut.
constexpr std::size_t kMaxPasswordLine = 4096;

// While the command runs, how often to look whether it has ended.
constexpr int kLookEveryMs = 10;

// What one look takes at most: a pipe's largest buffer, so that all the command wrote before its
// end is taken, and a child it left writing on cannot keep the reader busy for ever.
constexpr std::size_t kMaxReadPerLook = 1 << 20;

struct FirstLine {
    std::string text;
    bool ended = false;  // its line end has come; the rest of the output is read and dropped
    bool tooLong = false;
};

// Takes what the command has written so far (up to kMaxReadPerLook), without waiting. False once
// the output has ended (every writer closed it) or cannot be read.
bool ReadAvailable(int fd, FirstLine& line)
{
    char buffer[512];
    bool open = true;
    for (std::size_t taken = 0; taken < kMaxReadPerLook; taken += sizeof buffer) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
        for (ssize_t i = 0; i < n && !line.ended; ++i) {
            if (buffer[i] == '\n')
                line.ended = true;
            else if (line.text.size() < kMaxPasswordLine)
                line.text += buffer[i];
            else
                line.tooLong = true;
        }
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    return open;
}

// Whether the command has ended. It is not reaped here, so its process id (and with it the id of
// its process group) cannot be taken by another process before the group is ended.
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool Spawn(const std::string& command, int out, pid_t& pid, int& error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    // The command gets SIGPIPE back, which this program ignores for itself, and a process group
    // of its own, which can be ended whole, background children and all.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    error = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0;
}

}  // namespace

bool RunPasswordCommand(const std::string& command, std::string& password, std::string& problem)
{
    problem.clear();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        problem = std::string("cannot run the password command: ") + std::strerror(errno);
        return false;
    }
    pid_t pid = -1;
    int error = 0;
    const bool spawned = Spawn(command, out[1], pid, error);
    ::close(out[1]);
    if (!spawned) {
        ::close(out[0]);
        problem = std::string("cannot run the password command: ") + std::strerror(error);
        return false;
    }

    // Read while the command runs, so that it never blocks on a full pipe; a child it leaves in
    // the background may keep the pipe open for ever, so its end is the command's end.
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPasswordCommandSeconds);
    FirstLine line;
    bool open = true;
    bool ended = false;
    for (;;) {
        ended = HasEnded(pid);  // before the read, so that everything written before the end is taken
        if (open)
            open = ReadAvailable(out[0], line);
        if (ended || std::chrono::steady_clock::now() >= deadline)
            break;
        pollfd wait{out[0], POLLIN, 0};
        ::poll(&wait, open ? 1 : 0, kLookEveryMs);
    }
    ::close(out[0]);
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (!line.text.empty() && line.text.back() == '\r')
        line.text.pop_back();
    if (!ended) {
        problem = "the password command did not finish within " + std::to_string(kPasswordCommandSeconds) + " s, and was ended";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem = WIFEXITED(status) ? "the password command failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                    : "the password command was ended by a signal";
    } else if (line.text.empty()) {
        problem = "the password command printed no password";
    } else if (line.tooLong) {
        problem = "the password command's first line is too long";
    } else if (line.text.find('\0') != std::string::npos) {
        problem = "the password command's first line holds a NUL byte, which no password can hold";
    } else {
        password = line.text;
    }
    OPENSSL_cleanse(line.text.data(), line.text.size());
    return problem.empty();
}
