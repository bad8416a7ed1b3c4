#include "app/settings_file.h"

#include "app/core/account_file.h"
#include "platform/ui/message_box.h"

#include <cerrno>
#include <vector>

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
}  // namespace

bool ReadSettingsFile(const CWnd* owner, AccountSettings& settings)
{
    std::vector<SettingsProblem> problems;
    if (!ReadAccountSettingsFile(kSettingsFileName, settings, problems)) {
        ShowMessageBox(owner, "Error opening config file", "Error", MB_ICONEXCLAMATION);
        return false;
    }
    if (problems.empty())
        return true;
    std::string text = "Error in config file";
    for (std::size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
        text += '\n';
        text += kSettingsFileName;
        text += ", line ";
        text += std::to_string(problems[i].line);
        text += ": ";
        text += problems[i].text;
    }
    ShowMessageBox(owner, text, "Error", MB_ICONEXCLAMATION);
    return false;
}

bool WriteSettingsFile(const CWnd* owner, const AccountSettings& settings)
{
    if (WriteAccountSettingsFile(kSettingsFileName, settings))
        return true;
    std::string text = "Error opening config file\n" + DescribeWriteFailure(kSettingsFileName, errno);
    ShowMessageBox(owner, text, "Error", MB_ICONEXCLAMATION);
    return false;
}
