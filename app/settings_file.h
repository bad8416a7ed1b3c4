#pragma once
// The settings file "quillo.cfg" in the current folder: the From address and the SMTP server as its
// first two words, then the account's settings one a line (app/core/account_settings.h).
#include "app/core/account_settings.h"

#include <functional>
#include <string>

class CWnd;

// The settings the Send command uses: filled when the main dialog opens, and again whenever the
// Settings dialog saves, so that a change takes effect at the next Send.
extern std::string g_smtpServer;
extern std::string g_fromAddress;
extern AccountOptions g_accountOptions;
void UseSettings(const AccountSettings& settings);

// Reads the file into settings and returns true. When it cannot be opened it shows "Error opening
// config file", owned by owner, leaves settings as they were and returns false; when it is larger
// than a settings file may be, "Error in config file" with its size, the same way. When a line
// holds a bad value it shows "Error in config file" with the lines at fault, fills settings with
// the rest (the faulty settings unset) and returns false.
bool ReadSettingsFile(const CWnd* owner, AccountSettings& settings);

// Once in the process: when settings hold a password line (never read), a box owned by owner
// says so and points to the keyring.
void WarnOfPasswordLine(const CWnd* owner, const AccountSettings& settings);

// Stores settings (no account option set: exactly "from server", no line end) and returns true.
// The new content replaces the old file whole, or not at all (ReplaceFileSafely). On any failure
// it shows "Error opening config file" with the reason on a second line, owned by owner, and
// returns false.
bool WriteSettingsFile(const CWnd* owner, const AccountSettings& settings);

// Saves a change made to the settings (the Settings dialog's OK): edit makes it on the settings
// the file holds at that moment, read again under the file's lock (UpdateAccountSettingsFile), so
// that nothing another program wrote meanwhile is lost. saved then holds what was stored. On
// failure it shows why, as ReadSettingsFile and WriteSettingsFile do, owned by owner, and returns
// false with the file as it was.
bool UpdateSettingsFile(const CWnd* owner, const std::function<void(AccountSettings&)>& edit, AccountSettings& saved);
