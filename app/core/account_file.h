#pragma once
// The settings file on disk, by path: the window program uses "quillo.cfg" in its current folder,
// the command-line sender the file it is given.
#include "app/core/account_settings.h"

#include <string>
#include <vector>

inline constexpr const char* kSettingsFileName = "quillo.cfg";

// Reads the file at path into settings (see ParseAccountSettings) and returns true. False, with
// errno telling why and settings untouched, when it cannot be opened as a regular file, or is a
// link that leaves its folder (ResolveWithinFolder).
bool ReadAccountSettingsFile(const std::string& path, AccountSettings& settings, std::vector<SettingsProblem>& problems);

// Stores settings at path through ReplaceFileSafely: false, with errno telling why and the old file
// as it was, when it cannot.
bool WriteAccountSettingsFile(const std::string& path, const AccountSettings& settings);

// Why a write failed, for a person: one short sentence built from the errno of the failure.
std::string DescribeWriteFailure(const std::string& path, int error);
