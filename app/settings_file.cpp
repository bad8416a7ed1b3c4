/*
 * Turns reads and writes of the settings file into message boxes for the user: each function hands
 * the work to the account-file layer and reports its failures in a box owned by the given window,
 * taking the cause from errno. UseSettings copies saved settings into the globals the Send command
 * reads. A read with bad lines lists at most three of them, and the password-line notice appears
 * once per process through a function-static flag.
 */
#include "app/settings_file.h"

#include "app/core/account_file.h"
#include "platform/ui/message_box.h"

#include <cerrno>
#include <cstring>
#include <vector>

// The three are filled together by UseSettings, from one AccountSettings.
std::string g_smtpServer;
std::string g_fromAddress;
AccountOptions g_accountOptions;

void UseSettings(const AccountSettings& settings)
{
    g_fromAddress = settings.from;
    g_smtpServer = settings.server;
    g_accountOptions = settings.options;
}

namespace {
// The lines at fault shown in one box; a file with more is plainly not a settings file.
constexpr std::size_t kMaxProblemsShown = 3;

void ShowTooLarge(const CWnd* owner, const std::string& consequence)
{
    // consequence ends the sentence after the size text: "none of its settings are used." after a
    // read, "it was not changed." after an update.
    ShowMessageBox(owner, "Error in config file\n" + DescribeTooLargeSettings(kSettingsFileName) + "; " + consequence,
                   "Error", MB_ICONEXCLAMATION);
}

void ShowWriteFailure(const CWnd* owner)
{
    // errno is read here, so nothing between the failed write and this call may change it.
    ShowMessageBox(owner, "Error opening config file\n" + DescribeWriteFailure(kSettingsFileName, errno), "Error",
                   MB_ICONEXCLAMATION);
}
}  // namespace

bool ReadSettingsFile(const CWnd* owner, AccountSettings& settings)
{
    std::vector<SettingsProblem> problems;
    if (!ReadAccountSettingsFile(kSettingsFileName, settings, problems)) {
        // EFBIG means the file was larger than allowed; any other cause is shown as a plain open
        // error without a reason.
        if (errno == EFBIG)
            ShowTooLarge(owner, "none of its settings are used.");
        else
            ShowMessageBox(owner, "Error opening config file", "Error", MB_ICONEXCLAMATION);
        return false;
    }
    if (problems.empty())
        return true;
    std::string text = "Error in config file";
    // Five bad lines, for example, give three lines of text, each as "file, line N: text".
    for (std::size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
        text += '\n';
        text += kSettingsFileName;
        text += ", line ";
        text += std::to_string(problems[i].line);
        text += ": ";
        text += problems[i].text;
    }
    ShowMessageBox(owner, text, "Error", MB_ICONEXCLAMATION);
    // False even though settings hold the good lines, so a caller can tell a faulty file from a
    // clean one.
    return false;
}

void WarnOfPasswordLine(const CWnd* owner, const AccountSettings& settings)
{
    // Static, so once the notice has been shown no later call shows it again, whatever the
    // settings hold.
    static bool warned = false;
    if (warned || !HasKeptSetting(settings, kPasswordKey))
        return;
    warned = true;
    ShowMessageBox(owner,
                   std::string(kSettingsFileName) + " holds a password line, which Quillo never reads: it keeps the "
                   "password in the desktop's keyring. Type the password in Configure > Settings to store it there.",
                   "Password", MB_ICONINFORMATION);
}

bool WriteSettingsFile(const CWnd* owner, const AccountSettings& settings)
{
    if (WriteAccountSettingsFile(kSettingsFileName, settings))
        return true;
    ShowWriteFailure(owner);
    return false;
}

bool UpdateSettingsFile(const CWnd* owner, const std::function<void(AccountSettings&)>& edit, AccountSettings& saved)
{
    switch (UpdateAccountSettingsFile(kSettingsFileName, edit, saved)) {
    case SettingsUpdate::Saved:
        return true;
    case SettingsUpdate::ReadFailed:
        if (errno == EFBIG)
            ShowTooLarge(owner, "it was not changed.");
        else
            ShowMessageBox(owner, "Error opening config file\n" + std::string(std::strerror(errno)) + ".", "Error",
                           MB_ICONEXCLAMATION);
        return false;
    case SettingsUpdate::WriteFailed:
        ShowWriteFailure(owner);
        return false;
    }
    // Reached only for a value outside the three cases, each of which returns above.
    return false;
}
