#include "platform/safe_replace.h"

#include "platform/regular_file.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Closes a descriptor at the end of its scope, keeping errno as the failure left it.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes now; false when the close itself failed (the data may not have reached the disk).
    bool Close()
    {
        if (m_fd < 0)
            return true;
        int saved = errno;
        bool ok = ::close(m_fd) == 0;
        if (ok)
            errno = saved;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

bool Fail(int error)
{
    errno = error;
    return false;
}

void IgnoreFileSizeSignal()
{
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

bool WriteAll(int fd, std::string_view data, off_t offset)
{
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return Fail(ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates an empty temporary file beside name that nobody else has opened.
Descriptor CreateTemporary(int folder, const std::string& name, std::string& tempName)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        tempName = name + ".tmp-";
        for (int i = 0; i < 8; ++i)
            tempName += kLetters[random() % (sizeof kLetters - 1)];
        int fd = ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return Descriptor(fd);
    }
    return Descriptor(-1);
}

// The whole content in a new file that then takes name's place.
bool ReplaceThroughTemporary(int folder, const std::string& name, const struct stat* old, std::string_view content)
{
    std::string tempName;
    Descriptor temp = CreateTemporary(folder, name, tempName);
    if (!temp.Valid())
        return false;
    bool ok = true;
    if (old) {
        // The owner keeps the file; readable to them whatever the old bits said.
        // Only a privileged process may give the file away; others keep it as their own.
        [[maybe_unused]] int ignored = ::fchown(temp.Get(), old->st_uid, old->st_gid);
        ok = ::fchmod(temp.Get(), (old->st_mode & 0777) | S_IRUSR) == 0;
    }
    ok = ok && WriteAll(temp.Get(), content, 0) && ::fsync(temp.Get()) == 0;
    ok = temp.Close() && ok;
    ok = ok && ::renameat(folder, tempName.c_str(), folder, name.c_str()) == 0;
    if (!ok) {
        int saved = errno;
        ::unlinkat(folder, tempName.c_str(), 0);
        return Fail(saved);
    }
    ::fsync(folder);  // makes the rename durable; the content is in place either way
    return true;
}

// Rewrites the very file that was examined, when the new content fits in its present length, so
// that nothing is cut before the new content is written.
bool RewriteInPlace(int folder, const std::string& name, const struct stat& old, std::string_view content)
{
    struct rlimit limit {};
    if (content.size() > static_cast<std::size_t>(old.st_size)
        || (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && content.size() > limit.rlim_cur))
        return false;  // a write that stops short would leave the file cut
    Descriptor file(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0 || !SameFile(st, old) || !S_ISREG(st.st_mode))
        return false;
    bool ok = WriteAll(file.Get(), content, 0) && ::ftruncate(file.Get(), static_cast<off_t>(content.size())) == 0
              && ::fsync(file.Get()) == 0;
    return file.Close() && ok;
}

bool FallsBackToInPlace(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT
           || error == EFBIG;
}

}  // namespace

bool ResolveWithinFolder(const std::string& path, std::string& resolved)
{
    resolved = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return true;  // a missing name is made anew; other kinds are judged by the caller
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return Fail(ELOOP);  // dangling: never create the target of a link
    const std::string target = real;
    std::free(real);
    struct stat folder {}, targetFolder {}, targetStat {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0 || ::stat(FolderOf(target).c_str(), &targetFolder) != 0
        || ::lstat(target.c_str(), &targetStat) != 0 || !SameFile(folder, targetFolder) || !S_ISREG(targetStat.st_mode))
        return Fail(ELOOP);
    const std::string folderPath = FolderOf(path);
    resolved = (folderPath == "/" ? "" : folderPath) + "/" + NameOf(target);
    return true;
}

bool ReplaceFileSafely(const std::string& path, std::string_view content)
{
    IgnoreFileSizeSignal();
    if (path.empty() || path.back() == '/')
        return Fail(EISDIR);
    // A folder the process may search but not list still takes the new file, only unflushed.
    int folderFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        folderFd = ::open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Descriptor folder(folderFd);
    if (!folder.Valid())
        return false;
    std::string resolved;
    if (!ResolveWithinFolder(path, resolved))
        return false;
    const std::string name = NameOf(resolved);  // in the same folder as path

    struct stat old {};
    bool exists = ::fstatat(folder.Get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return false;
    if (exists && !S_ISREG(old.st_mode))
        return Fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);

    if (ReplaceThroughTemporary(folder.Get(), name, exists ? &old : nullptr, content))
        return true;
    int error = errno;
    if (exists && FallsBackToInPlace(error) && RewriteInPlace(folder.Get(), name, old, content))
        return true;
    return Fail(error);
}

bool ReplaceLock::Acquire(const std::string& path)
{
    Release();
    std::string resolved;
    if (!ResolveWithinFolder(path, resolved))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReplaceLockWaitSeconds);
    for (;;) {
        bool made = false;
        int fd = OpenRegularFile(resolved);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(resolved.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;  // made by someone else meanwhile: lock theirs
            made = fd >= 0;
        }
        Descriptor file(fd);
        if (!file.Valid())
            return false;
        int locked = 0;
        while ((locked = ::flock(file.Get(), LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (locked != 0)
            return false;
        // The holder before may have replaced the file meanwhile: only the lock of the file that
        // the name stands for now counts.
        struct stat held {}, named {};
        if (::fstat(file.Get(), &held) == 0 && ::lstat(resolved.c_str(), &named) == 0 && SameFile(held, named)) {
            m_fd = file.Release();
            if (made)
                m_made = resolved;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Fail(EWOULDBLOCK);
    }
}

void ReplaceLock::Release()
{
    if (m_fd < 0)
        return;
    const int saved = errno;
    struct stat held {}, named {};
    if (!m_made.empty() && ::fstat(m_fd, &held) == 0 && held.st_size == 0 && ::lstat(m_made.c_str(), &named) == 0
        && SameFile(held, named))
        ::unlink(m_made.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_made.clear();
    errno = saved;
}
