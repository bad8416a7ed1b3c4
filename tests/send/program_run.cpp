/*
 * Starts quillo-send as a child process with its standard streams on three pipes and a fixed
 * environment, feeds it the call's input while collecting its output and error, and reaps it. The
 * parent keeps one end of each pipe; a poll loop writes and reads until both outputs reach end of
 * file or the limit passes. The child then gets five more seconds before it is killed, and the
 * status stays -1 unless it exits normally.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace quillo::test {

ProgramRun RunQuilloSend(const ProgramCall& call, std::chrono::seconds limit)
{
    ProgramRun run;
    // Pipes for standard input, output and error; O_CLOEXEC keeps the parent's copies out of the
    // child, where only the dup2 targets stay open.
    int pipes[3][2];
    for (auto& p : pipes) {
        if (::pipe2(p, O_CLOEXEC) != 0)
            return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[0][0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[2][1], STDERR_FILENO);
    if (!call.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, call.folder.c_str());

    std::vector<std::string> argv{QUILLO_SEND_PROGRAM};
    argv.insert(argv.end(), call.arguments.begin(), call.arguments.end());
    // HOME is the call's folder, not the running user's home; the call's own entries come after
    // these three.
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + call.folder.string()};
    env.insert(env.end(), call.environment.begin(), call.environment.end());
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& text : texts)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be the program's path.
    const int failed = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipes[0][0]);
    ::close(pipes[1][1]);
    ::close(pipes[2][1]);
    // With the child's ends closed here, the reads see end of file once the child closes its own.
    int in = pipes[0][1];
    int out = pipes[1][0];
    int err = pipes[2][0];
    if (failed != 0) {
        for (int fd : {in, out, err})
            ::close(fd);
        return run;
    }

    // Feeds the input and collects both outputs at once, so no pipe fills up and stalls either side.
    std::size_t written = 0;
    if (call.input.empty()) {
        ::close(in);
        in = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((out >= 0 || err >= 0) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
        // poll ignores entries whose descriptor is -1, so closed streams drop out; the 200 ms
        // timeout rechecks the deadline.
        if (::poll(fds, 3, 200) < 0 && errno != EINTR)
            break;
        if (in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ::signal(SIGPIPE, SIG_IGN);
            const ssize_t n = ::write(in, call.input.data() + written, call.input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 || written == call.input.size()) {
                ::close(in);
                in = -1;
            }
        }
        for (int k : {1, 2}) {
            int& fd = k == 1 ? out : err;
            if (fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 1 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    for (int fd : {in, out, err}) {
        if (fd >= 0)
            ::close(fd);
    }
    int status = 0;
    // A child still running once its outputs closed or time ran out gets five seconds more, then
    // is killed and reaped, leaving status -1.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > grace) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return run;
            }
            ::usleep(10'000);
        }
    }
    // A child ended by a signal keeps status -1.
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace quillo::test
