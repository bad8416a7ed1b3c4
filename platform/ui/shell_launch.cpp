#include "platform/ui/shell_launch.h"

#include "platform/spawn_detached.h"

#include <cstring>
#include <optional>
#include <utility>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

LaunchHook& Hook()
{
    static LaunchHook hook;
    return hook;
}

// xdg-open hands the address to the desktop's handler and returns; its exit status tells whether
// anything took the address. One that is still running after this long (a browser started in its
// place, running until it closes) has taken it.
constexpr int kHandOverWaitMs = 3000;

// The verdict of xdg-open on target: true when something took it; unset when there is no xdg-open.
std::optional<bool> OpenWithXdgOpen(const std::string& target)
{
    switch (SpawnDetachedAndWait({"xdg-open", target}, kHandOverWaitMs)) {
    case LaunchResult::NotStarted: return std::nullopt;
    case LaunchResult::Failed: return false;
    case LaunchResult::Succeeded:
    case LaunchResult::StillRunning: return true;
    }
    return false;
}

}  // namespace

void SetLaunchHook(LaunchHook hook) { Hook() = std::move(hook); }

bool LaunchInBrowser(const std::string& url)
{
    if (url.empty())
        return false;
    if (Hook())
        return Hook()(LaunchVia::Browser, url);
    if (std::optional<bool> opened = OpenWithXdgOpen(url))
        return *opened;
    // Without xdg-open the toolkit can still ask GTK for the desktop's handler; it would show a
    // box of its own on failure, which this call must not.
    if (wxTheApp == nullptr || !wxTheApp->IsGUI())
        return false;
    wxLogNull quiet;
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url.c_str()), wxBROWSER_NOBUSYCURSOR);
}

bool ShellOpen(const std::string& target)
{
    if (target.empty())
        return false;
    if (Hook())
        return Hook()(LaunchVia::ShellOpen, target);
    return OpenWithXdgOpen(target).value_or(false);
}

long ShellExecuteA(const CWnd*, const char* verb, const char* file, const char*, const char*, int)
{
    constexpr long kFileNotFound = 2;
    constexpr long kNoAssociation = 31;
    constexpr long kStarted = 42;
    if (verb != nullptr && std::strcmp(verb, "open") != 0)
        return kNoAssociation;
    if (file == nullptr)
        return kFileNotFound;
    return ShellOpen(file) ? kStarted : kFileNotFound;
}
