/*
 * Forks a child that runs the body and writes its returned text into a pipe, while the parent
 * reads the pipe to its end and then reaps the child; the unprivileged and own-mount variants run
 * their body inside that child.
 */
#include "tests/support/run_in_child.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::test {

std::string RunInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result = body();
        // The whole result goes in a single write, and a short write makes the child exit with 1;
        // _exit skips the exit handlers of the forked copy.
        ssize_t written = ::write(fds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // read returns 0 only when no write end is left open, which is why the parent closed its own
    // before this loop.
    std::string result;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal or a nonzero exit yields "child failed: " followed by whatever text did arrive.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + result;
    return result;
}

std::string RunUnprivileged(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return body();
    return RunInChild([&body] {
        // The group is changed first, because a process that has given up root can no longer
        // change it; 65534 is used as both ids.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("could not become nobody");
        return body();
    });
}

std::string RunWithOwnMounts(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return "skipped";
    return RunInChild([&body] {
        // Mounts made here stay in the child's namespace and vanish with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skipped");
        return body();
    });
}

}  // namespace quillo::test
