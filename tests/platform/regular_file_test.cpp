// Reading files from folders others may write to: only regular files named directly, opened
// without ever waiting.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class RegularFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quillo-regular-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return (m_dir / name).string();
    }
    fs::path m_dir;
};

// What OpenRegularFile makes of path, as (opened, errno). It runs aside, so that an open that
// waits (a FIFO without a writer) shows as a failure instead of stopping the test; a writer then
// releases it.
std::pair<bool, int> TryOpen(const std::string& path, LinkRule links)
{
    auto attempt = std::async(std::launch::async, [path, links] {
        const int fd = OpenRegularFile(path, links);
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return std::make_pair(fd >= 0, error);
    });
    if (attempt.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << path << ": the open waited";
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return attempt.get();
}

TEST_F(RegularFile, OnlyARegularFileNamedDirectlyOpens)
{
    const std::string file = Write("quillo.txt", "bytes");
    const std::string fifo = (m_dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A device node of the test's own (the null device) where mknod is allowed (as root).
    std::string device = (m_dir / "null").string();
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        device = "/dev/null";
    const std::string link = (m_dir / "link.txt").string();
    fs::create_symlink(file, link);
    const std::string dangling = (m_dir / "dangling.txt").string();
    fs::create_symlink(m_dir / "created-through-the-link", dangling);
    const std::string fifoLink = (m_dir / "fifo-link").string();
    fs::create_symlink(fifo, fifoLink);

    // The error with links refused and with links followed; 0: opens.
    const struct {
        std::string path;
        int refused, followed;
    } cases[] = {
        {file, 0, 0},
        {Write("empty", ""), 0, 0},
        {(m_dir / "missing").string(), ENOENT, ENOENT},
        {fifo, EINVAL, EINVAL},
        {device, EINVAL, EINVAL},
        {m_dir.string(), EINVAL, EINVAL},
        {link, EINVAL, 0},
        {dangling, EINVAL, ENOENT},
        {fifoLink, EINVAL, EINVAL},
    };
    for (const auto& c : cases) {
        for (const auto& [links, expected] : {std::pair{LinkRule::Refused, c.refused}, std::pair{LinkRule::Followed, c.followed}}) {
            SCOPED_TRACE(links == LinkRule::Followed ? "links followed" : "links refused");
            const auto [opened, error] = TryOpen(c.path, links);
            EXPECT_EQ(opened, expected == 0) << c.path;
            if (expected != 0) {
                EXPECT_EQ(error, expected) << c.path;
            }
        }
    }
    EXPECT_FALSE(fs::exists(m_dir / "created-through-the-link"));

    // The descriptor reads as usual: it does not stay non-blocking.
    const int fd = OpenRegularFile(file);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

TEST_F(RegularFile, ReadsTheWholeFileUpToTheLimit)
{
    const std::string ten = Write("ten", "0123456789");
    std::string bytes = "old";
    EXPECT_TRUE(ReadRegularFile(ten, 10, bytes));
    EXPECT_EQ(bytes, "0123456789");
    const std::string big = Write("big", std::string(40000, 'x'));  // more than one read
    EXPECT_TRUE(ReadRegularFile(big, 40000, bytes));
    EXPECT_EQ(bytes, std::string(40000, 'x'));

    errno = 0;
    EXPECT_FALSE(ReadRegularFile(ten, 9, bytes));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(bytes, "");
    const std::string fifo = (m_dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadRegularFile(fifo, 100, bytes));
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
