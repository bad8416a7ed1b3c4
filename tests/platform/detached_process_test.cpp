// A program the program starts keeps nothing of ours, whichever way it is started: no blocked or
// ignored signal, no descriptor but its standard streams, a session of its own, and it is not our
// child to reap.
#include "platform/detached_process.h"
#include "platform/spawn_detached.h"
#include "platform/win_exec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The process running "sleep seconds", found by its command line; 0 when none comes within a few
// seconds.
pid_t AwaitSleep(const std::string& seconds)
{
    const std::string commandLine = std::string("sleep") + '\0' + seconds + '\0';
    for (int i = 0; i < 500; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (line == commandLine)
                return std::stoi(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The value of a line "Name:\t..." of the process's status.
std::string StatusField(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":\t", 0) == 0)
            return line.substr(name.size() + 2);
    }
    return "(none)";
}

std::string Descriptors(pid_t pid)
{
    std::string list;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        list += entry.path().filename().string() + " ";
    return list;
}

TEST(DetachedProcess, AStartedProgramKeepsNothingOfOurs)
{
    // What this process holds that a started program must not: a blocked and an ignored signal,
    // and a descriptor without close-on-exec.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &previous), 0);
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);

    // Each sleeps for a time of its own, by which it is found.
    const std::string seconds = "30." + std::to_string(::getpid());
    const struct {
        const char* how;
        std::function<bool(const std::string& seconds)> start;
    } launchers[] = {
        {"SpawnDetached", [](const std::string& time) { return SpawnDetached({"sleep", time}); }},
        {"SpawnDetachedAndWait",
         [](const std::string& time) {
             return SpawnDetachedAndWait({"sleep", time}, 200) == LaunchResult::StillRunning;
         }},
        {"WinExec", [](const std::string& time) { return WinExec(("sleep " + time).c_str(), 0) > 31; }},
    };
    for (std::size_t i = 0; i < std::size(launchers); ++i) {
        SCOPED_TRACE(launchers[i].how);
        const std::string time = seconds + std::to_string(i);
        ASSERT_TRUE(launchers[i].start(time));
        const pid_t pid = AwaitSleep(time);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(StatusField(pid, "SigBlk"), "0000000000000000");
        EXPECT_EQ(StatusField(pid, "SigIgn"), "0000000000000000");
        EXPECT_EQ(Descriptors(pid), "0 1 2 ");
        EXPECT_NE(::getsid(pid), ::getsid(0));
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // not ours to reap
        ::kill(pid, SIGKILL);
    }

    ::close(inherited);
    ::sigaction(SIGUSR2, &previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The work tells its one byte, or nothing once it has executed a program.
TEST(DetachedProcess, TheWorkTellsItsVerdictOrNothingOnceAProgramRuns)
{
    const struct {
        const char* what;
        std::function<void()> work;
        VerdictWait wait;
        char verdict;
    } cases[] = {
        {"a verdict", [] { ExitWithVerdict('x'); }, VerdictWait::Got, 'x'},
        {"an executed program", [] { ::execlp("true", "true", nullptr); }, VerdictWait::None, 0},
        {"work that returns", [] {}, VerdictWait::None, 0},
    };
    for (const auto& c : cases) {
        const int fd = StartDetached(c.work, DetachedErrors::Silenced);
        ASSERT_GE(fd, 0) << c.what;
        char verdict = 0;
        EXPECT_EQ(AwaitVerdict(fd, 5000, verdict), c.wait) << c.what;
        EXPECT_EQ(verdict, c.verdict) << c.what;
        ::close(fd);
    }
}

}  // namespace
