/*
 * Tests how EditRecipients and WinExec open recipients.txt in an editor. The desktop handler
 * xdg-open is tried first. If it fails or is absent, the first installed editor from a list is
 * used; when none can be started, a box gives the file's full path. Fake shell scripts in a
 * private folder make up the whole PATH and append what they were run with to a log, which is
 * polled because the launch runs detached. SplitCommandLine's cases show how a command line
 * becomes arguments without any shell.
 */
#include "app/recipient_file.h"
#include "platform/win_exec.h"

#include "shell_fixture.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace quillo::test {
namespace {

// Runs with PATH pointing at a folder of fake programs only, so that no real editor or desktop
// handler starts; each fake records its folder and arguments, one a line, in a log file.
class EditRecipientsTest : public ShellTest {
protected:
    // The base setup runs first. work becomes the current folder, so a relative recipients.txt
    // resolves inside Work(), and that folder is also what the fakes log as $PWD.
    void SetUp() override
    {
        ShellTest::SetUp();
        fs::create_directory(m_folder / "bin");
        fs::create_directory(m_folder / "work");
        fs::current_path(m_folder / "work");
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is unset, which is kept as an empty string.
        m_savedPath = path ? path : "";
        ::setenv("PATH", (m_folder / "bin").c_str(), 1);
    }

    // PATH is restored before the base teardown, so later tests find real programs again.
    void TearDown() override
    {
        ::setenv("PATH", m_savedPath.c_str(), 1);
        ShellTest::TearDown();
    }

    // A fake program that logs "name|folder|arg|arg..." and exits with exitCode.
    void AddFake(const std::string& name, int exitCode = 0)
    {
        fs::path script = m_folder / "bin" / name;
        // Each run appends one line, such as "xdg-open|<work>|recipients.txt". Arguments go
        // through printf's %s, so their text is logged literally.
        WriteFile(script, "#!/bin/sh\nprintf '%s|%s' '" + name + "' \"$PWD\" >> '" + Log().string()
                              + "'\nfor a in \"$@\"; do printf '|%s' \"$a\" >> '" + Log().string()
                              + "'; done\necho >> '" + Log().string() + "'\nexit "
                              + std::to_string(exitCode) + "\n");
        // Without execute permission the fake could not be run at all.
        fs::permissions(script, fs::perms::owner_all);
    }

    fs::path Log() const { return m_folder / "launch.log"; }

    // Waits until the log holds count complete lines (the launch runs detached).
    std::vector<std::string> WaitForLog(std::size_t count)
    {
        // The 20-second bound stops a missing launch from hanging the test. Whatever lines were
        // read are returned, so the assertion shows them.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string text = ReadFile(Log());
            lines.clear();
            std::size_t start = 0, end;
            // The loop treats "<missing>" as no log yet. Only newline-terminated lines count, so a
            // fake caught mid-write is not read half done.
            while (text != "<missing>" && (end = text.find('\n', start)) != std::string::npos) {
                lines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    std::string Work() const { return (m_folder / "work").string(); }

    std::string m_savedPath;
};

// Nothing is left for this process to reap: the launch never leaves a zombie behind.
void ExpectNoChildLeft()
{
    // errno is cleared first so a stale ECHILD cannot pass. waitpid(-1, WNOHANG) returns -1 with
    // ECHILD only when no child exists at all; a running or zombie child would give 0 or its pid
    // instead.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(EditRecipientsTest, OpensTheFileWithTheDesktopHandler)
{
    AddFake("xdg-open");
    // gedit is installed as well, to show that a working handler ends the chain.
    AddFake("gedit");
    EditRecipients(&m_owner);
    ExpectNoChildLeft();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(WaitForLog(1), std::vector<std::string>{"xdg-open|" + Work() + "|recipients.txt"});
    // This gives a wrongly started editor time to reach the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(WaitForLog(1).size(), 1u);  // the editor is not started as well
}

TEST_F(EditRecipientsTest, FallsBackToAnInstalledEditorWhenTheHandlerFails)
{
    AddFake("xdg-open", 3);
    AddFake("mousepad");
    AddFake("xedit");  // later in the list: not used
    // A notepad command is redirected into the same chain. Results above 31 mean success, and an
    // xdg-open exit status of 3 counts as failure.
    EXPECT_GT(WinExec("notepad.exe recipients.txt", SW_SHOW), 31u);
    ExpectNoChildLeft();
    EXPECT_EQ(WaitForLog(2), (std::vector<std::string>{"xdg-open|" + Work() + "|recipients.txt",
                                                       "mousepad|" + Work() + "|recipients.txt"}));
}

TEST_F(EditRecipientsTest, UsesAnEditorWhenThereIsNoDesktopHandler)
{
    AddFake("geany");
    // The notepad name is matched regardless of case.
    EXPECT_GT(WinExec("NOTEPAD recipients.txt", SW_SHOW), 31u);
    EXPECT_EQ(WaitForLog(1), std::vector<std::string>{"geany|" + Work() + "|recipients.txt"});
}

TEST_F(EditRecipientsTest, NoEditorIsReportedWithTheFilesFullPath)
{
    // Nothing at all installed, and a desktop handler that finds nothing for text files.
    for (bool handlerFails : {false, true}) {
        // Each pass clears the boxes; the second pass adds a failing handler to the empty PATH.
        m_boxes.clear();
        if (handlerFails)
            AddFake("xdg-open", 3);
        // 2 is what WinExec returns when nothing could be started.
        EXPECT_EQ(WinExec("notepad.exe recipients.txt", SW_SHOW), 2u);
        EditRecipients(&m_owner);
        ExpectNoChildLeft();
        ASSERT_EQ(m_boxes.size(), 1u) << handlerFails;
        EXPECT_EQ(m_boxes[0].text, "No text editor was found to open the recipient list. Edit the file in a text "
                                   "editor of your choice, then press Reload:\n" + Work() + "/recipients.txt");
        EXPECT_EQ(m_boxes[0].caption, "Error");
        EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
        EXPECT_EQ(m_boxes[0].owner, &m_owner);
    }
}

TEST_F(EditRecipientsTest, NoShellSeesTheCommandLine)
{
    AddFake("gedit");
    // The quoted text reaches the editor as one argument with its semicolon, $(), backticks and >
    // untouched. Had a shell run it, pwned or x.txt would exist.
    EXPECT_GT(WinExec("notepad.exe \"a; touch pwned $(id) `id` > x.txt\"", SW_SHOW), 31u);
    EXPECT_EQ(WaitForLog(1),
              std::vector<std::string>{"gedit|" + Work() + "|a; touch pwned $(id) `id` > x.txt"});
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("x.txt"));
}

TEST_F(EditRecipientsTest, OtherProgramsRunAsNamed)
{
    AddFake("tool");
    // Names other than notepad are looked up in PATH and given the remaining words as arguments.
    EXPECT_GT(WinExec("tool one two", SW_SHOW), 31u);
    ExpectNoChildLeft();
    EXPECT_EQ(WaitForLog(1), std::vector<std::string>{"tool|" + Work() + "|one|two"});
    EXPECT_EQ(WinExec("missing-tool x", SW_SHOW), 2u);
}

TEST(SplitCommandLine, SplitsAtBlanksAndGroupsQuotes)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"notepad.exe recipients.txt", {"notepad.exe", "recipients.txt"}},
        {"  a \t b  ", {"a", "b"}},
        {"\"C:\\Program Files\\x.exe\" \"my file.txt\"", {"C:\\Program Files\\x.exe", "my file.txt"}},
        {"a \"\" b", {"a", "", "b"}},
        {"", {}},
    };
    // Runs of spaces and tabs separate words. Double quotes group blanks into one word and are
    // dropped, so "" yields an empty word; an empty or null line yields no words.
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

}  // namespace
}  // namespace quillo::test
