#include "platform/spawn_detached.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The argument vector for exec, made before fork so the child only calls what is safe there.
std::vector<char*> ExecArguments(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// In the child about to exec: the program's chatter is not ours to show.
void QuietStandardStreams()
{
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
    }
}
}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return false;
    std::vector<char*> args = ExecArguments(argv);

    // The grandchild reports a failed exec through a close-on-exec pipe; end of file means the
    // program is running. The child in between exits at once, so init adopts the grandchild.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            QuietStandardStreams();
            execvp(args[0], args.data());
            int err = errno;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
            _exit(127);
        }
        if (grandchild < 0) {
            int err = errno;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got;
    do {
        got = read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0;
}

VerdictWait AwaitVerdict(int fd, int waitMs, char& verdict)
{
    struct pollfd p {fd, POLLIN, 0};
    int ready;
    do
        ready = poll(&p, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return VerdictWait::TimedOut;
    ssize_t got = -1;
    if (ready > 0) {
        do
            got = read(fd, &verdict, 1);
        while (got < 0 && errno == EINTR);
    }
    return got == 1 ? VerdictWait::Got : VerdictWait::None;
}

LaunchResult SpawnDetachedAndWait(const std::vector<std::string>& argv, int waitMs)
{
    if (argv.empty() || argv[0].empty())
        return LaunchResult::NotStarted;
    std::vector<char*> args = ExecArguments(argv);

    // A watcher, adopted by init, runs the program and writes one byte when it knows the outcome:
    // 'N' not started, 'S' ended with 0, 'F' ended otherwise. No byte within the wait: still running.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return LaunchResult::NotStarted;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return LaunchResult::NotStarted;
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        signal(SIGPIPE, SIG_IGN);  // the reader may have stopped waiting
        if (fork() != 0)
            _exit(0);
        auto tell = [&](char verdict) {
            ssize_t ignored = write(report[1], &verdict, 1);
            (void)ignored;
        };
        pid_t program = fork();
        if (program == 0) {
            signal(SIGPIPE, SIG_DFL);
            QuietStandardStreams();
            execvp(args[0], args.data());
            tell('N');
            _exit(127);
        }
        int status = 0;
        if (program < 0)
            tell('N');
        else if (waitpid(program, &status, 0) == program)
            tell(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 'S' : 'F');
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    char verdict = 0;
    const VerdictWait wait = AwaitVerdict(report[0], waitMs, verdict);
    close(report[0]);
    if (wait == VerdictWait::TimedOut)
        return LaunchResult::StillRunning;
    if (wait == VerdictWait::None)
        return LaunchResult::Failed;  // the watcher itself could not go on
    return verdict == 'S' ? LaunchResult::Succeeded : verdict == 'N' ? LaunchResult::NotStarted : LaunchResult::Failed;
}
