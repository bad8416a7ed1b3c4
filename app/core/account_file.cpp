#include "app/core/account_file.h"

#include "platform/regular_file.h"
#include "platform/safe_replace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

bool ReadAccountSettingsFile(const std::string& path, AccountSettings& settings, std::vector<SettingsProblem>& problems)
{
    // Only a regular file counts as the settings file, read through a link only when the link
    // stays in its folder: what a save would replace is what is read. It is read whole or not at
    // all, so that a save never writes back less than the file held.
    std::string resolved;
    std::string content;
    if (!ResolveWithinFolder(path, resolved) || !ReadRegularFile(resolved, kMaxSettingsFileBytes, content))
        return false;
    problems.clear();
    ParseAccountSettings(content, settings, problems);
    return true;
}

std::string DescribeTooLargeSettings(const std::string& path)
{
    struct stat st {};
    const std::string size = ::stat(path.c_str(), &st) == 0 ? std::to_string(st.st_size) + " bytes, " : "";
    return path + " is " + size + "more than the 64 KiB a settings file may hold";
}

bool WriteAccountSettingsFile(const std::string& path, const AccountSettings& settings)
{
    ReplaceLock lock;
    return lock.Acquire(path) && ReplaceFileSafely(path, FormatAccountSettings(settings));
}

SettingsUpdate UpdateAccountSettingsFile(const std::string& path, const std::function<void(AccountSettings&)>& edit,
                                         AccountSettings& saved)
{
    ReplaceLock lock;
    if (!lock.Acquire(path))
        return SettingsUpdate::WriteFailed;  // what keeps the file from being locked keeps it from being written
    std::vector<SettingsProblem> problems;
    if (!ReadAccountSettingsFile(path, saved, problems))
        return SettingsUpdate::ReadFailed;
    edit(saved);
    return ReplaceFileSafely(path, FormatAccountSettings(saved)) ? SettingsUpdate::Saved : SettingsUpdate::WriteFailed;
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
    case EWOULDBLOCK:
        return path + " is being changed by another program; try again.";
    default:
        return std::string(std::strerror(error)) + ".";
    }
}
