#pragma once
// The settings file on disk, by path: the window program uses "quillo.cfg" in its current folder,
// the command-line sender the file it is given.
#include "app/core/account_settings.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kSettingsFileName = "quillo.cfg";

// A settings file holds a few short lines; a larger one is refused whole, never read in part.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// Reads the file at path into settings (see ParseAccountSettings) and returns true. False, with
// errno telling why and settings untouched, when it cannot be opened as a regular file, is a
// link that leaves its folder (ResolveWithinFolder), or holds more than kMaxSettingsFileBytes
// (EFBIG).
bool ReadAccountSettingsFile(const std::string& path, AccountSettings& settings, std::vector<SettingsProblem>& problems);

// Why the file at path was refused as too large, with its size, for a person (no full stop):
// "quillo.cfg is 74752 bytes, more than the 64 KiB a settings file may hold".
std::string DescribeTooLargeSettings(const std::string& path);

// Stores settings at path through ReplaceFileSafely, holding the file's ReplaceLock: false, with
// errno telling why and the old file as it was, when it cannot.
bool WriteAccountSettingsFile(const std::string& path, const AccountSettings& settings);

enum class SettingsUpdate { Saved, ReadFailed, WriteFailed };

// Changes the settings file at path as edit says, on what the file holds at that moment: holding
// the file's ReplaceLock, it reads the file again (a missing one as empty), lets edit change the
// settings read, and stores them. saved then holds what was stored. On failure, errno tells why,
// the result tells whether the read (EFBIG: too large) or the write failed, and the file is as
// it was.
SettingsUpdate UpdateAccountSettingsFile(const std::string& path, const std::function<void(AccountSettings&)>& edit,
                                         AccountSettings& saved);

// Why a write failed, for a person: one short sentence built from the errno of the failure.
std::string DescribeWriteFailure(const std::string& path, int error);
