#include "platform/detached_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the verdict pipe's write end stands in the detached process.
constexpr int kVerdictFd = 3;

// In the child: what the program that started it had blocked or ignored is not the work's.
void ResetSignals()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);  // fails harmlessly for those that cannot be changed
}

// In the child: standard input and output (and error, when silenced) on /dev/null. Not the
// terminal we may have been started from: a handler that falls back to a text-mode program must
// not take it over.
void QuietStandardStreams(DetachedErrors errors)
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    if (errors == DetachedErrors::Silenced)
        ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO)
        ::close(null);
}

}  // namespace

int StartDetached(const std::function<void()>& work, DetachedErrors errors)
{
    int verdict[2];
    if (::pipe2(verdict, O_CLOEXEC) != 0)
        return -1;
    // Double fork: the intermediate child exits at once and is reaped here, so the work's process
    // is adopted by init and never becomes our zombie.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(verdict[0]);
        ::close(verdict[1]);
        return -1;
    }
    if (child == 0) {
        if (verdict[1] != kVerdictFd)
            ::dup3(verdict[1], kVerdictFd, O_CLOEXEC);
        ::setsid();
        ResetSignals();
        ::close_range(kVerdictFd + 1, ~0U, 0);  // our sockets and toolkit connections stay ours
        QuietStandardStreams(errors);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            work();
            ::_exit(0);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(verdict[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(verdict[0]);
        return -1;
    }
    return verdict[0];
}

void ExitWithVerdict(char verdict, int status)
{
    ::signal(SIGPIPE, SIG_IGN);  // the starter may have stopped waiting
    ssize_t ignored = ::write(kVerdictFd, &verdict, 1);
    (void)ignored;
    ::_exit(status);
}

VerdictWait AwaitVerdict(int fd, int waitMs, char& verdict)
{
    struct pollfd p {fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return VerdictWait::TimedOut;
    ssize_t got = -1;
    if (ready > 0) {
        do
            got = ::read(fd, &verdict, 1);
        while (got < 0 && errno == EINTR);
    }
    return got == 1 ? VerdictWait::Got : VerdictWait::None;
}
