#include "app/core/account_file.h"

#include "platform/regular_file.h"
#include "platform/safe_replace.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// The file holds a few short lines; anything past this much is never looked at.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
}  // namespace

bool ReadAccountSettingsFile(const std::string& path, AccountSettings& settings, std::vector<SettingsProblem>& problems)
{
    // Only a regular file counts as the settings file, read through a link only when the link
    // stays in its folder: what a save would replace is what is read.
    std::string resolved;
    if (!ResolveWithinFolder(path, resolved))
        return false;
    int fd = OpenRegularFile(resolved);
    if (fd < 0)
        return false;
    std::string content(kMaxSettingsBytes, '\0');
    std::size_t length = 0;
    while (length < content.size()) {
        ssize_t n = ::read(fd, content.data() + length, content.size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // a failed read ends the file where it stopped
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    content.resize(length);
    problems.clear();
    ParseAccountSettings(content, settings, problems);
    return true;
}

bool WriteAccountSettingsFile(const std::string& path, const AccountSettings& settings)
{
    return ReplaceFileSafely(path, FormatAccountSettings(settings));
}

std::string DescribeWriteFailure(const std::string& path, int error)
{
    switch (error) {
    case ELOOP:
        return path + " is a link to something other than a file in its own folder; it was not followed.";
    case EISDIR:
    case EINVAL:
        return path + " is not a regular file.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "There is no room for the new settings; the old ones are kept.";
    case EACCES:
    case EPERM:
    case EROFS:
        return "The folder or " + path + " may not be written; the old settings are kept.";
    default:
        return std::string(std::strerror(error)) + ".";
    }
}
