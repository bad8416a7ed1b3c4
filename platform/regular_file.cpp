#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

bool IsRegular(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return true;
    errno = EINVAL;
    return false;
}

void CloseKeepingErrno(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

}  // namespace

int OpenRegularFile(const std::string& path, LinkRule links)
{
    // Looked at before opening, so that a device is not even opened; checked again on the
    // descriptor, in case the name was replaced in between.
    const bool follow = links == LinkRule::Followed;
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 || !IsRegular(st))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ELOOP)
            errno = EINVAL;  // a link that took the name's place since
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !IsRegular(st)) {
        CloseKeepingErrno(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadToEnd(int fd, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            errno = EFBIG;
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, LinkRule links)
{
    bytes.clear();
    const int fd = OpenRegularFile(path, links);
    if (fd < 0)
        return false;
    // Read to its end rather than to its size at the open: a file that grows meanwhile is
    // still held to the limit.
    std::string content;
    const bool ok = ReadToEnd(fd, limit, content);
    CloseKeepingErrno(fd);
    if (ok)
        bytes = std::move(content);
    return ok;
}
