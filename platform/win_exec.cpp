#include "platform/win_exec.h"

#include "platform/detached_process.h"
#include "platform/text/ascii_text.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr unsigned kStarted = 33;
constexpr unsigned kFileNotFound = 2;

bool IsNotepad(const std::string& program)
{
    std::string name = LowerAscii(program.substr(program.find_last_of("/\\") + 1));
    return name == "notepad.exe" || name == "notepad";
}

// The full path of an executable named on PATH (or given with a slash), empty when there is none.
bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

// A program with its arguments. Seal builds the argument vector before fork, so that the child only
// calls functions that are safe there; a Launch is sealed where it is used and not copied after.
struct Launch {
    std::string path;
    std::vector<std::string> args;
    std::vector<char*> argv;

    void Seal()
    {
        argv.clear();
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
    }
    bool Empty() const { return path.empty(); }
};

Launch MakeLaunch(const std::string& path, const std::string& program,
                  const std::vector<std::string>& args)
{
    Launch launch;
    launch.path = path;
    launch.args.push_back(program);
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    return launch;
}

[[noreturn]] void Exec(const Launch& launch)
{
    ::execve(launch.path.c_str(), launch.argv.data(), environ);
    ::_exit(127);
}

// The detached process tells how the launch went: 'S' when the first launch succeeded, nothing
// when the second was executed (the pipe closes with the exec), 'F' when neither could open the
// file.
constexpr char kSucceeded = 'S';
constexpr char kFailed = 'F';

// Runs in the detached process: tries the first launch and, when it is missing or fails, execs
// the second.
void RunDetached(const Launch& first, const Launch& second)
{
    if (!first.Empty()) {
        pid_t pid = ::fork();
        if (pid == 0)
            Exec(first);
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)
            && WEXITSTATUS(status) == 0)
            ExitWithVerdict(kSucceeded);
    }
    if (!second.Empty())
        ::execve(second.path.c_str(), second.argv.data(), environ);
    ExitWithVerdict(kFailed, 127);
}

// How long WinExec waits to learn whether the desktop's handler took the file: it normally hands
// the file over and returns at once; one still running by then has started an editor itself.
constexpr int kVerdictWaitMs = 3000;

unsigned Start(Launch& first, Launch& second)
{
    if (first.Empty() && second.Empty())
        return kFileNotFound;
    first.Seal();
    second.Seal();
    // Diagnostics of the editor still reach our standard error.
    const int verdict = StartDetached([&first, &second] { RunDetached(first, second); }, DetachedErrors::Ours);
    if (verdict < 0)
        return 0;
    char byte = 0;
    const VerdictWait wait = AwaitVerdict(verdict, kVerdictWaitMs, byte);
    ::close(verdict);
    return wait == VerdictWait::Got && byte == kFailed ? kFileNotFound : kStarted;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    if (!commandLine)
        return words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char* p = commandLine; *p; ++p) {
        char c = *p;
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

const std::vector<std::string>& TextEditorCandidates()
{
    static const std::vector<std::string> editors = {
        "gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma",
        "xed", "featherpad", "leafpad", "geany", "xedit",
    };
    return editors;
}

unsigned WinExec(const char* commandLine, int /*showCommand*/)
{
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty())
        return kFileNotFound;
    std::string program = words.front();
    std::vector<std::string> args(words.begin() + 1, words.end());

    if (!IsNotepad(program)) {
        std::string path = FindProgram(program);
        Launch direct = path.empty() ? Launch{} : MakeLaunch(path, program, args);
        Launch none;
        return Start(none, direct);  // executed in place: started once it runs
    }

    Launch viaDesktop;
    // xdg-open takes exactly one file; without one there is nothing for it to open.
    if (args.size() == 1) {
        std::string path = FindProgram("xdg-open");
        if (!path.empty())
            viaDesktop = MakeLaunch(path, "xdg-open", args);
    }
    Launch editor;
    for (const std::string& name : TextEditorCandidates()) {
        std::string path = FindProgram(name);
        if (!path.empty()) {
            editor = MakeLaunch(path, name, args);
            break;
        }
    }
    return Start(viaDesktop, editor);
}
