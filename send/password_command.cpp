#include "send/password_command.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Far longer than any password; what comes after it on the first line is refused, not cut.
constexpr std::size_t kMaxPasswordLine = 4096;

// Reads the child's whole output (so it never blocks on a full pipe), keeping the start of it.
void ReadFirstLine(int fd, std::string& line, bool& tooLong)
{
    char buffer[512];
    bool lineEnded = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && !lineEnded; ++i) {
            if (buffer[i] == '\n')
                lineEnded = true;
            else if (line.size() < kMaxPasswordLine)
                line += buffer[i];
            else
                tooLong = true;
        }
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The command gets SIGPIPE back, which this program ignores for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        problem = std::string("cannot run the password command: ") + std::strerror(spawned);
        return false;
    }
    std::string line;
    bool tooLong = false;
    ReadFirstLine(out[0], line, tooLong);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem = WIFEXITED(status) ? "the password command failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                    : "the password command was ended by a signal";
    } else if (line.empty()) {
        problem = "the password command printed no password";
    } else if (tooLong) {
        problem = "the password command's first line is too long";
    } else {
        password = line;
    }
    OPENSSL_cleanse(line.data(), line.size());
    return problem.empty();
}
