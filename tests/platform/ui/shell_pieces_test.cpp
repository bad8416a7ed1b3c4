// The layer's stand-ins for the shell: special folders, the Internet shortcut object, launches.
#include "platform/ui/internet_shortcut.h"
#include "platform/ui/shell_launch.h"
#include "platform/ui/special_folder.h"
#include "tests/support/temp_home.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::test;

TEST(InternetShortcut, GuessesTheProtocolOnlyWhereTheAddressHasNone)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"example.test", "http://example.test"},
        {"www.example.test/a?b=c", "http://www.example.test/a?b=c"},
        {"ftp.example.test", "ftp://ftp.example.test"},
        {"example.test:8080/x", "http://example.test:8080/x"},  // a port is no scheme
        {"localhost:8080", "http://localhost:8080"},
        {"http://example.test", "http://example.test"},
        {"HTTPS://example.test/", "HTTPS://example.test/"},
        {"mailto:me@example.test", "mailto:me@example.test"},
        {"file:///tmp/a.html", "file:///tmp/a.html"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuessUrlProtocol(c.in), c.out) << c.in;

    CInternetShortcut shortcut;
    // With the guess flag the surrounding spaces are trimmed before guessing; with flag 0 the next
    // call stores the text unchanged.
    ASSERT_TRUE(shortcut.SetURL("  example.test  ", IURL_SETURL_FL_GUESS_PROTOCOL));
    EXPECT_EQ(shortcut.GetURL(), "http://example.test");
    ASSERT_TRUE(shortcut.SetURL("example.test", 0));
    EXPECT_EQ(shortcut.GetURL(), "example.test");
    // An address that would break the file's one-value-a-line form is refused; the old one stays.
    EXPECT_FALSE(shortcut.SetURL("http://a.test/\r\nURL=http://evil.test", IURL_SETURL_FL_GUESS_PROTOCOL));
    // Text that is blank after trimming and a null pointer are refused too, and each refusal keeps
    // the earlier address, as the final check shows.
    EXPECT_FALSE(shortcut.SetURL("   ", IURL_SETURL_FL_GUESS_PROTOCOL));
    EXPECT_FALSE(shortcut.SetURL(nullptr, 0));
    EXPECT_EQ(shortcut.GetURL(), "example.test");
}

using ShortcutFile = TempHome;

TEST_F(ShortcutFile, SavesTheInternetShortcutFormatAndReplacesAnOldFileWhole)
{
    CInternetShortcut shortcut;
    ASSERT_TRUE(shortcut.SetURL("example.test/page", IURL_SETURL_FL_GUESS_PROTOCOL));
    fs::path file = Home() / "Link.URL";
    // The old content is longer than the new, so the exact-content check below proves the file was
    // replaced whole and not overwritten in place from the start.
    WriteFile(file, "old content that is longer than the new one, all of it goes\r\n");
    ASSERT_TRUE(shortcut.Save(file.c_str(), true));
    // The saved form is an [InternetShortcut] section header and one URL= line, each ended by
    // CRLF.
    EXPECT_EQ(ReadFile(file), "[InternetShortcut]\r\nURL=http://example.test/page\r\n");
    // Only Link.URL under the home folder shows that the save left no temporary file beside it.
    EXPECT_EQ(FilesUnderHome(), std::vector<std::string>{"Link.URL"});  // no temporary left
}

// A link planted under the shortcut's name is replaced by the new file; whatever it points at,
// present or not, stays as it was.
TEST_F(ShortcutFile, ALinkUnderTheNameIsReplacedNotFollowed)
{
    CInternetShortcut shortcut;
    ASSERT_TRUE(shortcut.SetURL("http://example.test/", 0));
    fs::create_directories(Home() / "elsewhere");
    WriteFile(Home() / "elsewhere/victim", "keep");
    // One link points at an existing file and one dangles; saving through either must not write
    // the target or create the missing one.
    fs::create_symlink(Home() / "elsewhere/victim", Home() / "Link.URL");
    fs::create_symlink(Home() / "elsewhere/made-through-the-link", Home() / "Dangling.URL");
    for (const char* name : {"Link.URL", "Dangling.URL"}) {
        ASSERT_TRUE(shortcut.Save((Home() / name).c_str(), true)) << name;
        // After each save the name holds a plain file with the new content, not the link.
        EXPECT_FALSE(fs::is_symlink(Home() / name)) << name;
        EXPECT_EQ(ReadFile(Home() / name), "[InternetShortcut]\r\nURL=http://example.test/\r\n");
    }
    EXPECT_EQ(ReadFile(Home() / "elsewhere/victim"), "keep");
    EXPECT_FALSE(fs::exists(Home() / "elsewhere/made-through-the-link"));
}

TEST_F(ShortcutFile, RefusesPathsTheShellCouldNotWriteAndWritesNothing)
{
    CInternetShortcut shortcut;
    ASSERT_TRUE(shortcut.SetURL("http://example.test", 0));
    std::string home = Home().string();
    // Each path is refused either for a character from the set ":?*\"|", for a folder that is not
    // there, or for length; the long one adds up to exactly 260, e.g. with a 20-character home 20
    // + 1 + 235 + 4 = 260.
    const std::string refused[] = {
        home + "/http://example.test.URL",  // ':' and a folder that is not there
        home + "/a:b.URL",
        home + "/what?.URL",
        home + "/star*.URL",
        home + "/quote\".URL",
        home + "/pipe|.URL",
        home + "/missing/folder.URL",
        home + "/" + std::string(260 - home.size() - 1 - 4, 'x') + ".URL",  // 260 with no room for the zero
        home + "/",
        "",
    };
    for (const std::string& path : refused)
        EXPECT_FALSE(shortcut.Save(path.c_str(), true)) << path;
    // A refused save must leave nothing behind under the home folder.
    EXPECT_TRUE(FilesUnderHome().empty());

    // The same sum with 259 gives the longest path that still leaves room for the terminating
    // zero, and that one is saved.
    std::string longest = home + "/" + std::string(259 - home.size() - 1 - 4, 'x') + ".URL";
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_TRUE(shortcut.Save(longest.c_str(), true));
    // A shortcut whose URL was never set has nothing to write, so Save fails.
    EXPECT_FALSE(CInternetShortcut().Save((home + "/empty.URL").c_str(), true));  // no address yet
}

using SpecialFolders = TempHome;

TEST_F(SpecialFolders, DesktopFollowsTheXdgSettingsAndFavoritesLiveInTheHomeFolder)
{
    char path[MAX_PATH];
    // Nothing configured: ~/Desktop, made on demand.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, true));
    EXPECT_EQ(fs::path(path), Home() / "Desktop");
    EXPECT_TRUE(fs::is_directory(Home() / "Desktop"));

    // The user's XDG settings name another folder.
    fs::create_directories(Home() / ".config");
    // Only the XDG_DESKTOP_DIR line counts here; $HOME in its value stands for the test's home
    // folder, while the comment line and the documents line are passed over.
    WriteFile(Home() / ".config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, true));
    EXPECT_EQ(fs::path(path), Home() / "Schreibtisch");

    // The environment wins over the file.
    fs::create_directories(Home() / "elsewhere");
    setenv("XDG_DESKTOP_DIR", (Home() / "elsewhere").c_str(), 1);
    // The last argument false means the folder is not made, but it already exists, so the call
    // still succeeds.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, false));
    EXPECT_EQ(fs::path(path), Home() / "elsewhere");

    // Favorites takes nothing from the XDG settings; it is made under the home folder because
    // making is allowed.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_FAVORITES, true));
    EXPECT_EQ(fs::path(path), Home() / "Favorites");
    EXPECT_TRUE(fs::is_directory(Home() / "Favorites"));

    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x25, true));  // a folder this layer has not
    // On failure the buffer is left as an empty string.
    EXPECT_STREQ(path, "");
}

// A FIFO in place of the XDG settings is not waited on: the desktop is the usual one at once.
TEST_F(SpecialFolders, AFifoInPlaceOfTheXdgSettingsIsNotWaitedOn)
{
    fs::create_directories(Home() / ".config");
    const fs::path fifo = Home() / ".config/user-dirs.dirs";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The lookup runs on its own thread, so a read blocked on the FIFO shows up as a timeout
    // instead of hanging the test.
    auto desktop = std::async(std::launch::async, [] {
        char path[MAX_PATH];
        return SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, true) ? std::string(path) : std::string();
    });
    if (desktop.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the FIFO was waited on";
        // Opening the write end releases a reader blocked opening the FIFO, so desktop.get() below
        // can still return after a failure.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_EQ(fs::path(desktop.get()), Home() / "Desktop");
}

TEST_F(SpecialFolders, FailsForAFolderThatDoesNotFitOrCannotBeMade)
{
    char path[MAX_PATH];
    // Favorites has not been made in this fresh home, and false forbids making it.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_FAVORITES, false));  // not there, not made
    // A 261-character HOME leaves no room for Home/Favorites in MAX_PATH; a home that does not
    // exist must fail as well, even with making allowed.
    setenv("HOME", ("/" + std::string(260, 'h')).c_str(), 1);
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_FAVORITES, true));
    setenv("HOME", (Home() / "no/such/home").c_str(), 1);
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, true));
}

TEST(ShellLaunch, TheBrowserAndTheShellGetTheAddressThroughTheHook)
{
    std::vector<std::pair<LaunchVia, std::string>> launches;
    bool answer = true;
    // The hook stands in for the real launch: it records each call and returns answer, so the same
    // calls can be checked both succeeding and failing.
    SetLaunchHook([&](LaunchVia via, const std::string& target) {
        launches.emplace_back(via, target);
        return answer;
    });
    CInternetShortcut shortcut;
    ASSERT_TRUE(shortcut.SetURL("example.test", IURL_SETURL_FL_GUESS_PROTOCOL));
    URLINVOKECOMMANDINFO info{16, IURL_INVOKECOMMAND_FL_ALLOW_UI, nullptr, "open"};
    EXPECT_TRUE(shortcut.InvokeCommand(info));
    // ShellExecuteA keeps the convention that a result above 32 means success, so the hook's true
    // and false map to above 32 and to 32 or below.
    EXPECT_GT(ShellExecuteA(nullptr, "open", "example.test", nullptr, nullptr, SW_SHOW), 32);
    answer = false;
    EXPECT_FALSE(shortcut.InvokeCommand(info));
    EXPECT_LE(ShellExecuteA(nullptr, "open", "example.test", nullptr, nullptr, SW_SHOW), 32);
    // The hook captures this test's locals by reference, so it is cleared before they go out of
    // scope.
    SetLaunchHook({});

    ASSERT_EQ(launches.size(), 4u);
    EXPECT_EQ(launches[0], std::make_pair(LaunchVia::Browser, std::string("http://example.test")));
    EXPECT_EQ(launches[1], std::make_pair(LaunchVia::ShellOpen, std::string("example.test")));
}
