/*
 * Checks ReplaceFileSafely and ReplaceLock against real temporary folders: one to write in, and a
 * second that stands for everything outside it. Replace turns each call into "ok" or the errno
 * name, so expectations are compared as strings. ReplaceAndRead adds what the file holds
 * afterwards, which shows whether a failure kept the old bytes. Cases needing another user, their
 * own mounts or a resource limit run their body through RunUnprivileged, RunWithOwnMounts or
 * RunInChild and compare the string it returns. Entries lists a folder sorted, so a temporary file
 * left behind shows as an extra name.
 */
#include "platform/safe_replace.h"

#include "tests/support/run_in_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <thread>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quillo::test {
namespace {

class SafeReplaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeFolder();
        m_outside = MakeFolder();
    }

    void TearDown() override
    {
        for (const fs::path& folder : {m_folder, m_outside}) {
            std::error_code ignored;
            // One test makes the folder read-only, and remove_all could then not delete its
            // entries. Owner rights are added back first, and errors are ignored so teardown never
            // throws.
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
            fs::remove_all(folder, ignored);
        }
    }

    static fs::path MakeFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "quillo-replace-XXXXXX").string();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        return pattern;
    }

    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file reads as "<missing>", which keeps it apart from an existing empty file.
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
    }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    static mode_t Mode(const fs::path& path)
    {
        struct stat st {};
        // lstat, so for a link the mode and inode are those of the link itself. A missing path
        // gives 0.
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }

    static ino_t Inode(const fs::path& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    std::vector<std::string> Entries(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // "ok", or the failure's errno name.
    static std::string Replace(const fs::path& path, std::string_view content)
    {
        errno = 0;
        if (ReplaceFileSafely(path.string(), content))
            return "ok";
        // strerrorname_np gives null for a number it has no name for; the bare number is shown
        // then.
        return strerrorname_np(errno) ? strerrorname_np(errno) : "errno " + std::to_string(errno);
    }

    // The outcome, a space and what the file holds afterwards.
    static std::string ReplaceAndRead(const fs::path& path, std::string_view content)
    {
        std::string outcome = Replace(path, content);
        return outcome + " " + Read(path);
    }

    fs::path m_folder;
    fs::path m_outside;
};

TEST_F(SafeReplaceTest, ReplacesWholeAndKeepsTheModeReadableByTheOwner)
{
    struct Case {
        const char* name;
        mode_t oldMode;  // 0: no old file
        mode_t newMode;
        std::string content;
    };
    const mode_t fresh = [] {
        // umask can only be read by setting it, so it is set to 0 and restored at once. A new file
        // then has 0666 without the masked bits, e.g. mask 022 gives 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    // An owner without read permission gets it added (0240 becomes 0640), and the set-user-id bit
    // is dropped (04755 becomes 0755). The other modes stay as they were.
    const Case cases[] = {
        {"new file", 0, fresh, "from server"},
        {"private file", 0600, 0600, "a b"},
        {"group readable", 0640, 0640, std::string(10000, 'x')},
        {"emptied", 0644, 0644, ""},
        {"owner could not read it", 0240, 0640, "x"},
        {"set-user-id is not copied", 04755, 0755, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = m_folder / "settings.cfg";
        // Removes the previous case's file, so oldMode 0 really starts with no file.
        fs::remove(file);
        if (c.oldMode) {
            Write(file, "old content that is long enough");
            ::chmod(file.c_str(), c.oldMode);
        }
        EXPECT_EQ(Replace(file, c.content), "ok");
        EXPECT_EQ(Read(file), c.content);
        EXPECT_EQ(Mode(file) & 07777, c.newMode);
        EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"settings.cfg"});
    }
}

TEST_F(SafeReplaceTest, ALinkWithinTheFolderStaysALinkAndItsTargetIsReplaced)
{
    Write(m_folder / "real.cfg", "old");
    fs::create_symlink("real.cfg", m_folder / "settings.cfg");
    // settings.cfg is a relative link to real.cfg, and second.cfg is an absolute link to
    // settings.cfg. Writing through either must replace real.cfg and leave both links as links.
    fs::create_symlink(m_folder / "settings.cfg", m_folder / "second.cfg");  // absolute, through another link

    EXPECT_EQ(Replace(m_folder / "settings.cfg", "new"), "ok");
    EXPECT_EQ(Read(m_folder / "real.cfg"), "new");
    EXPECT_EQ(Replace(m_folder / "second.cfg", "newer"), "ok");
    EXPECT_EQ(Read(m_folder / "real.cfg"), "newer");
    EXPECT_TRUE(fs::is_symlink(m_folder / "settings.cfg"));
    EXPECT_TRUE(fs::is_symlink(m_folder / "second.cfg"));
    EXPECT_EQ(Entries(m_folder), (std::vector<std::string>{"real.cfg", "second.cfg", "settings.cfg"}));
}

TEST_F(SafeReplaceTest, LinksLeadingAnywhereElseAreNotWrittenThrough)
{
    // A device node made here: writing through the link would reach the device.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((m_folder / "device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    ASSERT_EQ(::mkfifo((m_folder / "fifo").c_str(), 0666), 0);
    Write(m_outside / "system.conf", "precious");
    fs::create_directory(m_folder / "sub");
    Write(m_folder / "sub" / "nested.cfg", "nested");

    struct Case {
        const char* name;
        fs::path target;
    };
    // Each target is outside the folder, in a subfolder, not a regular file, or missing. Every one
    // must fail with ELOOP and leave the link pointing where it did.
    std::vector<Case> cases = {
        {"file outside the folder", m_outside / "system.conf"},
        {"file in a subfolder", "sub/nested.cfg"},
        {"fifo", "fifo"},
        {"folder", "sub"},
        {"dangling", "missing.cfg"},
        {"dangling outside", m_outside / "created.conf"},
    };
    if (root)
        cases.push_back({"device node", "device"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path link = m_folder / "settings.cfg";
        fs::remove(link);
        fs::create_symlink(c.target, link);
        EXPECT_EQ(Replace(link, "attacker's bytes"), "ELOOP");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.target);
    }
    // Nothing may have been written through the links, and nothing created in either folder.
    EXPECT_EQ(Read(m_outside / "system.conf"), "precious");
    EXPECT_EQ(Read(m_folder / "sub" / "nested.cfg"), "nested");
    EXPECT_FALSE(fs::exists(m_folder / "missing.cfg"));
    EXPECT_FALSE(fs::exists(m_outside / "created.conf"));
    EXPECT_TRUE(fs::is_fifo(m_folder / "fifo"));
    if (root) {
        EXPECT_TRUE(fs::is_character_file(m_folder / "device"));
    }
    EXPECT_EQ(Entries(m_outside), std::vector<std::string>{"system.conf"});
}

TEST_F(SafeReplaceTest, APathThatIsNoRegularFileIsLeftAlone)
{
    fs::create_directory(m_folder / "folder.cfg");
    ASSERT_EQ(::mkfifo((m_folder / "fifo.cfg").c_str(), 0666), 0);
    // A folder gives EISDIR, a FIFO gives EINVAL without the open waiting for a writer, and a
    // missing parent gives ENOENT.
    EXPECT_EQ(Replace(m_folder / "folder.cfg", "x"), "EISDIR");
    EXPECT_EQ(Replace(m_folder / "fifo.cfg", "x"), "EINVAL");  // and did not block opening it
    EXPECT_EQ(Replace(m_folder / "missing" / "x.cfg", "x"), "ENOENT");
    EXPECT_TRUE(fs::is_directory(m_folder / "folder.cfg"));
    EXPECT_TRUE(fs::is_fifo(m_folder / "fifo.cfg"));
}

// A folder the process may not write: no temporary file can be made beside the old one.
TEST_F(SafeReplaceTest, AReadOnlyFolderRewritesInPlaceOnlyWhatFits)
{
    const fs::path file = m_folder / "settings.cfg";
    Write(file, "old@example.org old.example.org");
    ::chmod(file.c_str(), 0666);
    const ino_t inode = Inode(file);
    // r-x for everyone: the file can still be opened, but no entry can be created or renamed in
    // the folder.
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                  | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    // Runs unprivileged because the folder's mode would not stop a root process. Content longer
    // than the old file cannot be written in place, so the call fails and the old bytes stay.
    std::string longer = RunUnprivileged([&] { return Replace(file, "new@example.org a.much.longer.example.org"); });
    EXPECT_EQ(longer, "EACCES");
    EXPECT_EQ(Read(file), "old@example.org old.example.org");

    std::string missing = RunUnprivileged([&] { return Replace(m_folder / "new.cfg", "x"); });
    EXPECT_EQ(missing, "EACCES");

    // Content no longer than the old file is rewritten in the same inode, and no other entry
    // appears.
    std::string shorter = RunUnprivileged([&] { return Replace(file, "new@example.org new.org"); });
    EXPECT_EQ(shorter, "ok");
    EXPECT_EQ(Read(file), "new@example.org new.org");
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"settings.cfg"});
}

// A file system with no room left: the temporary file can be made but not filled.
TEST_F(SafeReplaceTest, AFullFileSystemNeverCostsTheOldContent)
{
    const fs::path mount = m_folder;
    std::string result = RunWithOwnMounts([&]() -> std::string {
        // Mounting needs privilege; without it the test is skipped. 64 KiB leaves little room to
        // fill.
        if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "skipped";
        const fs::path file = mount / "settings.cfg";
        const std::string old(100, 'o');
        Write(file, old);
        // Fill every block that is left.
        {
            std::ofstream filler(mount / "filler", std::ios::binary);
            std::string block(4096, 'f');
            // Writes 4096-byte blocks until a write fails, so no free block is left.
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
                filler.flush();
        }
        // 5000 bytes cannot fit, so the call must report ENOSPC with the 100 'o' bytes still in
        // place. The later count of 2 means only settings.cfg and filler remain.
        std::string log = ReplaceAndRead(file, std::string(5000, 'n')) == "ENOSPC " + old ? "ENOSPC kept;" : "lost;";
        log += ReplaceAndRead(file, "short") + ";";
        log += std::to_string(Entries(mount).size());
        ::umount(mount.c_str());
        return log;
    });
    if (result == "skipped")
        GTEST_SKIP() << "needs root to mount a small file system";
    EXPECT_EQ(result, "ENOSPC kept;ok short;2");
}

// A size limit with SIGXFSZ at its default would end the process in the middle of a write.
TEST_F(SafeReplaceTest, AFileSizeLimitIsAFailureNotADeath)
{
    const fs::path file = m_folder / "settings.cfg";
    Write(file, "old old");
    std::string result = RunInChild([&] {
        // SIGXFSZ at its default ends the process, so the code under test must avoid that while
        // the limit is exceeded.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit tiny {4, 4};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        // The limit is 4 bytes. 18 bytes fails with EFBIG, and "6bytes" also fails even though 6
        // is within the old 7 bytes. "new", 3 bytes, fits and succeeds.
        std::string log = ReplaceAndRead(file, "longer than before") + ";";
        log += ReplaceAndRead(file, "6bytes") + ";";  // fits the old length, not the limit
        log += ReplaceAndRead(file, "new");
        return log;
    });
    EXPECT_EQ(result, "EFBIG old old;EFBIG old old;ok new");
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"settings.cfg"});
}

// Whether another program could take the lock of the file at path now (flock, as flock(1) does).
bool LockIsFree(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB so the check never waits. If the file cannot be opened, the lock counts as not free.
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

// A change waits for the one before it, and then holds the lock of the file the name stands for
// now, not of the one the change before replaced.
TEST_F(SafeReplaceTest, ALockWaitsForTheHolderAndFollowsTheReplacedFile)
{
    const fs::path path = m_folder / "list.txt";
    Write(path, "old\n");
    auto first = std::make_unique<ReplaceLock>();
    ASSERT_TRUE(first->Acquire(path.string()));
    EXPECT_FALSE(LockIsFree(path));

    const auto start = std::chrono::steady_clock::now();
    // This Acquire is expected to block until first lets go. held stays false if Acquire fails, so
    // the later check is skipped then.
    auto second = std::async(std::launch::async, [&] {
        ReplaceLock lock;
        const bool held = lock.Acquire(path.string());
        return std::make_pair(held, held && !LockIsFree(path));
    });
    // The sleep gives the second lock time to start waiting before the file is replaced and first
    // is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(ReplaceFileSafely(path.string(), "new\n"));
    first.reset();
    const auto [held, lockedTheNewFile] = second.get();
    EXPECT_TRUE(held);
    EXPECT_TRUE(lockedTheNewFile);
    // The second Acquire can only have returned after first was reset, which is at least 300 ms
    // after start.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(LockIsFree(path));  // let go at the end of its scope
    EXPECT_EQ(Read(path), "new\n");
}

// A missing file is made to hold the lock and goes again when nothing took its place; what cannot
// be locked is refused as ReplaceFileSafely refuses it.
TEST_F(SafeReplaceTest, ALockOfAMissingFileLeavesNothingBehind)
{
    const fs::path path = m_folder / "quillo.cfg";
    {
        ReplaceLock lock;
        ASSERT_TRUE(lock.Acquire(path.string()));
        // Acquire on a missing path creates an empty file to hold the lock. The file is gone again
        // once the lock ends with nothing put in its place.
        EXPECT_EQ(Read(path), "");
    }
    EXPECT_EQ(Read(path), "<missing>");
    {
        ReplaceLock lock;
        ASSERT_TRUE(lock.Acquire(path.string()));
        ASSERT_TRUE(ReplaceFileSafely(path.string(), "me@x s"));
    }
    EXPECT_EQ(Read(path), "me@x s");
    EXPECT_EQ(Entries(m_folder), std::vector<std::string>{"quillo.cfg"});

    fs::remove(path);
    ::mkfifo(path.c_str(), 0600);
    fs::create_symlink(m_outside / "x.cfg", m_folder / "away.cfg");
    const std::pair<fs::path, int> refused[] = {{path, EINVAL}, {m_folder / "away.cfg", ELOOP}};
    for (const auto& [where, error] : refused) {
        ReplaceLock lock;
        errno = 0;
        EXPECT_FALSE(lock.Acquire(where.string())) << where;
        EXPECT_EQ(errno, error) << where;
    }
    EXPECT_EQ(Entries(m_outside), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillo::test
