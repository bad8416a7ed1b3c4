// quillo-send and the password it holds: no core image of the process while it has one, and no
// sight of it in what it prints, however short it is and whatever the server echoes.
#include "program_run.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillo::test {
namespace {

using Peer = ScriptedPeer;
using std::chrono::milliseconds;

constexpr uid_t kNobody = 65534;

// The process quillo-send runs as, this process's child, once it is there; 0 when none came.
pid_t FindChild(const char* name)
{
    for (int tries = 0; tries < 500; ++tries) {
        std::error_code error;  // processes come and go under the listing
        for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
            std::ifstream stat(it->path() / "stat");
            std::string pid, comm, state;
            pid_t parent = 0;
            if (stat >> pid >> comm >> state >> parent && parent == ::getpid() && comm == std::string("(") + name + ")")
                return static_cast<pid_t>(std::stoi(pid));
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return 0;
}

// The owner of a process's files under /proc: its own user while it may be dumped, root while it
// may not. The test runs quillo-send as another user where it can, so the two differ for root too.
uid_t ProcOwner(pid_t pid)
{
    struct stat s {};
    return ::stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &s) == 0 ? s.st_uid : static_cast<uid_t>(-1);
}

// While the server holds its reply to the login's answer, quillo-send holds the password: the
// process is not dumpable then (and is, in a session without a login). A short password the
// server echoes is masked in the conversation and in the failure.
TEST(SendSecrets, NotDumpableWhileThePasswordIsHeldAndAnEchoIsMasked)
{
    const bool root = ::geteuid() == 0;
    const uid_t runsAs = root ? kNobody : ::getuid();
    const Script greet = {Peer::Send("220 ready\r\n")};
    const struct {
        const char* name;
        const char* auth;
        Script script;
        uid_t ownerWhileHeld;
        int status;
    } cases[] = {
        {"no login", "off",
         Steps({greet, {Peer::ReadLine(), Peer::Pause(1500), Peer::Send("250 peer\r\n")}, Peer::Answer("250 ok\r\n"),
                Peer::Answer("250 ok\r\n"), Peer::Answer("250 ok\r\n"), Peer::Answer("354 go\r\n"),
                {Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n")}, Peer::Answer("221 bye\r\n")}),
         runsAs, 0},
        {"a login", "cram-md5",
         Steps({greet, Peer::Answer("250-peer\r\n250 AUTH CRAM-MD5\r\n"),
                Peer::Answer("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"),
                {Peer::ReadLine(), Peer::Pause(1500), Peer::Send("535 5.7.8 no: a1b\r\n")}, Peer::Answer("221 bye\r\n")}),
         0, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("quillo-send-secrets");
        std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
        Peer peer(c.script, std::chrono::seconds(10));
        folder.Write("quillo.cfg", "me@example.org 127.0.0.1\nport " + std::to_string(peer.Port()) + "\nauth " + c.auth
                                       + "\nuser tim\n");
        std::filesystem::permissions(folder.PathOf("quillo.cfg"), std::filesystem::perms(0644));

        std::atomic<uid_t> ownerWhileHeld{static_cast<uid_t>(-1)};
        std::thread watcher([&] {
            const pid_t pid = FindChild("quillo-send");
            // The server has the last line before its pause, which the watcher waits out.
            const std::string last = c.auth == std::string("off") ? "EHLO" : "AUTH CRAM-MD5\r\n";
            for (int tries = 0; pid != 0 && tries < 500; ++tries) {
                const std::string received = peer.Received();
                const std::size_t at = received.find(last);
                if (at != std::string::npos && received.find("\r\n", at + last.size()) != std::string::npos) {
                    ownerWhileHeld = ProcOwner(pid);
                    return;
                }
                std::this_thread::sleep_for(milliseconds(10));
            }
        });
        std::vector<std::string> launcher;
        if (root)
            launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        const ProgramRun run = RunQuilloSend({{"-v", "--timeout", "10", "-m", "hi", "0170111@sms.example.net"},
                                              "",
                                              {"QUILLO_PASSWORD_COMMAND=printf 'a1b\\n'"},
                                              folder.Path()},
                                             launcher);
        watcher.join();
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(ownerWhileHeld.load(), c.ownerWhileHeld);
        EXPECT_EQ(run.err.find("a1b"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace quillo::test
