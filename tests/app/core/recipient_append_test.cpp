// Adding a line to the recipient file: what was there stays byte for byte, the line goes where the
// list's reader finds it, and a file that may not be written through is left alone.
#include "app/core/recipient_append.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quillo::test {
namespace {

// WithRecipientLine only rearranges text. The new line gets CR LF when the file's lines end that
// way, and LF otherwise; a last line without an end gets one first. A lone trailing CR is not
// taken as a line end. A Ctrl+Z byte ends the text: the line goes before it, and the Ctrl+Z with
// everything after it follows unchanged.
TEST(RecipientAppend, KeepsTheContentAndEndsLinesAsTheFileDoes)
{
    const struct {
        const char* name;
        std::string content;
        std::string result;
    } cases[] = {
        {"empty", "", "Jo <1@x>\n"},
        {"LF", "a@x\n", "a@x\nJo <1@x>\n"},
        {"last line without end", "a@x", "a@x\nJo <1@x>\n"},
        {"CR LF", "a@x\r\nb@x\r\n", "a@x\r\nb@x\r\nJo <1@x>\r\n"},
        {"CR LF, last without end", "a@x\r\nb@x", "a@x\r\nb@x\r\nJo <1@x>\r\n"},
        {"an empty line", "\n", "\nJo <1@x>\n"},
        {"other bytes", "m\xfcller@x\n\xff\r", "m\xfcller@x\n\xff\r\nJo <1@x>\n"},
        {"Ctrl+Z ends the text", "a@x\x1aold\n", "a@x\nJo <1@x>\n\x1aold\n"},
        {"Ctrl+Z after a line end", "a@x\r\n\x1a", "a@x\r\nJo <1@x>\r\n\x1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithRecipientLine(c.content, "Jo <1@x>"), c.result);
    }
}

class RecipientFileAppend : public ::testing::Test {
protected:
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // An unreadable or absent file reads as "<missing>", so a failed comparison shows why at
        // once.
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
    }
    static void Write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    fs::path File() const { return m_folder.Path() / "recipients.txt"; }

    TempFolder m_folder{"quillo-append"};
};

TEST_F(RecipientFileAppend, AddsToTheFileOrMakesIt)
{
    // A file that does not exist yet is made, and its one line ends in LF.
    ASSERT_TRUE(AppendRecipientLine(File().string(), "a@x"));
    EXPECT_EQ(Read(File()), "a@x\n");
    Write(File(), "b@x\r\nc@x");
    ::chmod(File().c_str(), 0640);
    ASSERT_TRUE(AppendRecipientLine(File().string(), "Jo <1@x>"));
    EXPECT_EQ(Read(File()), "b@x\r\nc@x\r\nJo <1@x>\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // The file's permission bits are still 0640 after the add.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), {}), 1);  // no temporary file left

    // A link within the folder stays a link; its target gets the line.
    fs::remove(File());
    Write(m_folder.Path() / "list.txt", "a@x\n");
    // The link's target is relative and resolves inside the same folder, which is allowed; the
    // link itself is kept.
    fs::create_symlink("list.txt", File());
    ASSERT_TRUE(AppendRecipientLine(File().string(), "b@x"));
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(Read(m_folder.Path() / "list.txt"), "a@x\nb@x\n");
}

// Each row turns recipients.txt into something that must not be written through, expects the add
// to fail with the given errno, and then removes what it made before the next row.
TEST_F(RecipientFileAppend, RefusesWhatItMayNotWriteThroughAndChangesNothing)
{
    TempFolder elsewhere{"quillo-elsewhere"};
    const fs::path outside = elsewhere.Path() / "other.txt";
    Write(outside, "kept\n");
    const std::string big(kMaxRecipientFileBytes + 1, 'a');
    const struct {
        const char* name;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"a link out of the folder", [&] { fs::create_symlink(outside, File()); }, ELOOP},
        {"a dangling link", [&] { fs::create_symlink("nothing.txt", File()); }, ELOOP},
        {"a FIFO", [&] { ::mkfifo(File().c_str(), 0600); }, EINVAL},
        {"a folder", [&] { fs::create_directory(File()); }, EINVAL},
        {"a file over the limit", [&] { Write(File(), big); }, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // Cleared first so that an errno left over from an earlier call cannot satisfy the check.
        errno = 0;
        EXPECT_FALSE(AppendRecipientLine(File().string(), "Jo <1@x>"));
        EXPECT_EQ(errno, c.error);
        // Every failure code checked here also gets a message to show.
        EXPECT_FALSE(DescribeAppendFailure("recipients.txt", c.error).empty());
        fs::remove_all(File());
    }
    // The file reached through the link out of the folder keeps its content.
    EXPECT_EQ(Read(outside), "kept\n");
    // A dangling link must not lead to its target being made.
    EXPECT_FALSE(fs::exists(m_folder.Path() / "nothing.txt"));
    // Nothing is left in the folder: no temporary file from the refused adds and no remains of the
    // removed cases.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), {}), 0);
}

// Two programs adding at the same time (two windows, a window and a script) each add their lines
// on what the other wrote: every line is in the file once, and the file's lock is let go.
TEST_F(RecipientFileAppend, AddsAtTheSameTimeLoseNoLine)
{
    Write(File(), "first@x\n");
    constexpr int kEach = 200;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        // fork is called twice, so two processes add at once; the parent's ASSERT stops the test
        // if fork returns -1.
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            // A child leaves with _exit, so it never runs the test framework's code after its
            // loop; an exit code of 1 marks a failed add for the parent to see.
            for (int i = 0; i < kEach; ++i) {
                if (!AppendRecipientLine(File().string(), "P" + std::to_string(child) + " <" + std::to_string(i) + "@x>"))
                    ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an add reported a failure";
    }
    // The file should now hold 1 + 2 × 200 = 401 lines. The multisets are sorted, so
    // set_difference lists the expected lines that are not in the file, and equal sizes show that
    // no line was written twice.
    std::istringstream lines(Read(File()));
    std::multiset<std::string> seen;
    for (std::string line; std::getline(lines, line);)
        seen.insert(line);
    std::multiset<std::string> expected{"first@x"};
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kEach; ++i)
            expected.insert("P" + std::to_string(child) + " <" + std::to_string(i) + "@x>");
    }
    std::vector<std::string> lost;
    std::set_difference(expected.begin(), expected.end(), seen.begin(), seen.end(), std::back_inserter(lost));
    EXPECT_EQ(lost.size(), 0u) << "lost " << (lost.empty() ? "" : lost.front()) << " and more";
    EXPECT_EQ(seen.size(), expected.size());  // nor written twice
    // One entry means that neither process left a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), {}), 1);
}

}  // namespace
}  // namespace quillo::test
