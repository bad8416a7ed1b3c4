#include "platform/spawn_detached.h"

#include "platform/detached_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The verdicts of a program started in a detached process.
constexpr char kNotStarted = 'N';
constexpr char kSucceeded = 'S';
constexpr char kFailed = 'F';

// The argument vector for exec, made before fork so the child only calls what is safe there.
std::vector<char*> ExecArguments(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

[[noreturn]] void Exec(const std::vector<char*>& args)
{
    ::execvp(args[0], args.data());
    ExitWithVerdict(kNotStarted, 127);
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return false;
    const std::vector<char*> args = ExecArguments(argv);
    // The pipe closes without a byte once the program runs.
    const int verdict = StartDetached([&args] { Exec(args); }, DetachedErrors::Silenced);
    if (verdict < 0)
        return false;
    char byte = 0;
    const VerdictWait wait = AwaitVerdict(verdict, -1, byte);
    ::close(verdict);
    return wait == VerdictWait::None;
}

LaunchResult SpawnDetachedAndWait(const std::vector<std::string>& argv, int waitMs)
{
    if (argv.empty() || argv[0].empty())
        return LaunchResult::NotStarted;
    const std::vector<char*> args = ExecArguments(argv);
    // The detached process watches the program and tells how it ended; no byte within the wait:
    // still running.
    const int verdict = StartDetached(
        [&args] {
            const pid_t program = ::fork();
            if (program == 0)
                Exec(args);
            int status = 0;
            if (program < 0)
                ExitWithVerdict(kNotStarted);
            if (::waitpid(program, &status, 0) == program)
                ExitWithVerdict(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kSucceeded : kFailed);
        },
        DetachedErrors::Silenced);
    if (verdict < 0)
        return LaunchResult::NotStarted;
    char byte = 0;
    const VerdictWait wait = AwaitVerdict(verdict, waitMs, byte);
    ::close(verdict);
    if (wait == VerdictWait::TimedOut)
        return LaunchResult::StillRunning;
    if (wait == VerdictWait::None)
        return LaunchResult::Failed;  // the watcher itself could not go on
    return byte == kSucceeded ? LaunchResult::Succeeded : byte == kNotStarted ? LaunchResult::NotStarted : LaunchResult::Failed;
}
