/*
 * Tests reading and saving quillo.cfg inside the fixture's folder, where every message box is
 * recorded in m_boxes rather than shown. A read takes the first two words as sender and server and
 * the lines after them as options; any failure or bad value is reported as one box owned by
 * m_owner. A write or an UpdateSettingsFile call replaces the file through a link that stays in
 * the folder and keeps its mode, leaving no other entry behind. When the folder refuses new files,
 * it rewrites the file in place only if the new text fits. UseSettings copies what was read into
 * the process-wide values.
 */
#include "app/settings_file.h"

#include "app/core/account_file.h"

#include "shell_fixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace quillo::test {
namespace {

using SettingsFileTest = ShellTest;

// Only the two words are set; the options stay at their defaults, so a write has nothing else to
// put in the file.
AccountSettings Account(const std::string& from, const std::string& server)
{
    AccountSettings settings;
    settings.from = from;
    settings.server = server;
    return settings;
}

// The one box shown: "Error opening config file", with detail on a second line when given.
void ExpectOpenErrorBox(const std::vector<MessageBoxRecord>& boxes, const CWnd* owner, const std::string& detail = "")
{
    ASSERT_EQ(boxes.size(), 1u);
    // The detail joins the heading on a second line only when one is given, so the default checks
    // for the bare heading.
    EXPECT_EQ(boxes[0].text, "Error opening config file" + (detail.empty() ? "" : "\n" + detail));
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[0].owner, owner);
}

TEST_F(SettingsFileTest, ReadsTheFirstTwoWordsWhateverTheWhiteSpace)
{
    struct Case {
        std::string content, from, server;
    };
    // At 100 characters this is longer than 79, and the reader still keeps the whole word.
    const std::string long100(100, 'a');
    const Case cases[] = {
        {"f s", "f", "s"},
        {"me@example.org\r\nsmtp.example.org\r\n", "me@example.org", "smtp.example.org"},
        {" \t\r\n\v\f me   smtp  ", "me", "smtp"},
        {"a b c d", "a", "b"},
        {"only", "only", ""},
        {"", "", ""},
        {"   \r\n ", "", ""},
        {long100 + " s", long100, "s"},  // longer than 79 characters: read whole
        {"a b\x1a" "c", "a", "b"},         // Ctrl+Z ends the text
        {"a\x1a b", "a", ""},
    };
    // Each case rewrites the same file, so no case sees another's content.
    for (const Case& c : cases) {
        WriteFile("quillo.cfg", c.content);
        AccountSettings settings;
        // Both fields start as "old" so that the empty and one-word cases show a successful read
        // clears what it does not find.
        settings.from = settings.server = "old";
        EXPECT_TRUE(ReadSettingsFile(&m_owner, settings)) << c.content;
        EXPECT_EQ(settings.from, c.from) << c.content;
        EXPECT_EQ(settings.server, c.server) << c.content;
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SettingsFileTest, AnOverlongWordIsCutAndDoesNotSpillIntoTheNext)
{
    // The word is cut at kMaxSettingsWord and its other 500 characters are skipped, so "server" is
    // still the second word.
    WriteFile("quillo.cfg", std::string(kMaxSettingsWord + 500, 'x') + " server");
    AccountSettings settings;
    ASSERT_TRUE(ReadSettingsFile(&m_owner, settings));
    EXPECT_EQ(settings.from, std::string(kMaxSettingsWord, 'x'));
    EXPECT_EQ(settings.server, "server");
}

TEST_F(SettingsFileTest, AMissingFileIsReportedAndLeavesTheStringsAlone)
{
    AccountSettings settings;
    settings.from = "keep-from";
    settings.server = "keep-server";
    // The read fails before it assigns anything, so both values set above survive.
    EXPECT_FALSE(ReadSettingsFile(&m_owner, settings));
    ExpectOpenErrorBox(m_boxes, &m_owner);
    EXPECT_EQ(settings.from, "keep-from");
    EXPECT_EQ(settings.server, "keep-server");
}

TEST_F(SettingsFileTest, AFolderInPlaceOfTheFileCannotBeOpened)
{
    fs::create_directory("quillo.cfg");
    AccountSettings settings;
    EXPECT_FALSE(ReadSettingsFile(&m_owner, settings));
    ExpectOpenErrorBox(m_boxes, &m_owner);
}

// What a save would replace is what is read: a link is followed only to a regular file beside it.
TEST_F(SettingsFileTest, AReadFollowsALinkOnlyWithinItsFolder)
{
    // The path is built beside the test folder, in its parent, so a link to it leaves the folder.
    std::string outside = (m_folder.parent_path() / (m_folder.filename().string() + "-outside.conf")).string();
    WriteFile(outside, "secret@example.org secret.example.org");
    WriteFile("real.cfg", "me@example.org smtp.example.org");
    fs::create_symlink("real.cfg", "quillo.cfg");
    AccountSettings settings;
    EXPECT_TRUE(ReadSettingsFile(&m_owner, settings));
    EXPECT_EQ(settings.server, "smtp.example.org");

    fs::remove("quillo.cfg");
    fs::create_symlink(outside, "quillo.cfg");
    // Settings are reset so the empty sender proves nothing was taken through the outside link.
    settings = {};
    EXPECT_FALSE(ReadSettingsFile(&m_owner, settings));
    ExpectOpenErrorBox(m_boxes, &m_owner);
    EXPECT_EQ(settings.from, "");
    fs::remove(outside);
}

TEST_F(SettingsFileTest, BadValuesAreShownWithTheirLinesAndTheRestIsRead)
{
    WriteFile("quillo.cfg", "me@example.org smtp.example.org\nport 5x\ntls on\nauth maybe\nuser me\n");
    AccountSettings settings;
    EXPECT_FALSE(ReadSettingsFile(&m_owner, settings));
    // Both bad lines go into a single box, each named by file and line number.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Error in config file\n"
                               "quillo.cfg, line 2: port must be a number from 1 to 65535, not \"5x\"\n"
                               "quillo.cfg, line 4: auth must be on, off, plain, login or cram-md5, not \"maybe\"");
    EXPECT_EQ(m_boxes[0].caption, "Error");
    EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(settings.from, "me@example.org");
    EXPECT_EQ(settings.options.Security(), TransportSecurity::StartTls);
    EXPECT_EQ(settings.options.user, "me");
    // A bad port leaves the port unset, not partly parsed.
    EXPECT_EQ(settings.options.port, std::nullopt);
}

TEST_F(SettingsFileTest, WritesTheTwoValuesWithOneSpaceAndNoLineEnd)
{
    struct Case {
        std::string from, server, bytes;
    };
    const Case cases[] = {
        {"f", "s", "f s"},  // exactly three bytes
        {"me@example.org", "smtp.example.org", "me@example.org smtp.example.org"},
        {"   ", "  ", "      "},        // spaces-only values are written as they are
        {"f", "two words", "f two words"},
    };
    // Each write replaces the previous case's file; ReadFile compares the exact bytes, so any line
    // end or extra space would fail.
    for (const Case& c : cases) {
        EXPECT_TRUE(WriteSettingsFile(&m_owner, Account(c.from, c.server)));
        EXPECT_EQ(ReadFile("quillo.cfg"), c.bytes);
    }
    EXPECT_TRUE(m_boxes.empty());
    // The write leaves nothing in the folder but quillo.cfg, not even a temporary file beside it.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillo.cfg"});  // no temporary left
}

TEST_F(SettingsFileTest, WhatIsWrittenReadsBackAsTheReaderUnderstandsIt)
{
    struct Case {
        std::string from, server, readFrom, readServer;
    };
    const std::string long200(200, 'l');
    const Case cases[] = {
        {"me@example.org", "smtp.example.org", "me@example.org", "smtp.example.org"},
        {"f", "mail server", "f", "mail"},  // the second word of the server is ignored
        {"   ", "  ", "", ""},               // spaces only read as nothing
        {long200, "s", long200, "s"},
    };
    // Each value is written and then read by the reader: "mail server" comes back as "mail" and
    // spaces-only values as empty.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteSettingsFile(&m_owner, Account(c.from, c.server)));
        AccountSettings settings;
        ASSERT_TRUE(ReadSettingsFile(&m_owner, settings));
        EXPECT_EQ(settings.from, c.readFrom);
        EXPECT_EQ(settings.server, c.readServer);
    }
}

TEST_F(SettingsFileTest, ReplacingKeepsTheFilesModeAndASymbolicLink)
{
    WriteFile("real.cfg", "old old");
    ::chmod("real.cfg", 0600);
    fs::create_symlink("real.cfg", "quillo.cfg");

    ASSERT_TRUE(WriteSettingsFile(&m_owner, Account("new", "server")));
    // The link itself survives and only its target's content changes.
    EXPECT_TRUE(fs::is_symlink("quillo.cfg"));
    EXPECT_EQ(ReadFile("real.cfg"), "new server");
    struct stat st {};
    ASSERT_EQ(::stat("real.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"quillo.cfg", "real.cfg"}));
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    WriteFile("quillo.cfg", "old@example.org old.example.org");
    // Files may grow to a few bytes only: the new content cannot be written in full.
    struct rlimit saved {};
    // The limit is saved first so it can be restored right after the one write.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 4;
    // SIGXFSZ is ignored so that writing past the 4-byte limit fails the write instead of ending
    // the test process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool written = WriteSettingsFile(&m_owner, Account("new@example.org", "new.example.org"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    ExpectOpenErrorBox(m_boxes, &m_owner, "There is no room for the new settings; the old ones are kept.");
    EXPECT_EQ(ReadFile("quillo.cfg"), "old@example.org old.example.org");
    // The failed new content leaves no partial file behind it.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillo.cfg"});
}

TEST_F(SettingsFileTest, AReadOnlyFolderWithoutTheFileRefusesTheWrite)
{
    // The folder gets read and search rights for all but no write right, so no new file can be
    // made in it.
    OpenFolderToAll(fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                    | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string result = RunUnprivileged([this] {
        bool written = WriteSettingsFile(&m_owner, Account("f", "s"));
        if (written)
            return std::string("written");
        if (m_boxes.size() != 1
            || m_boxes[0].text != "Error opening config file\nThe folder or quillo.cfg may not be written; the old "
                                  "settings are kept.")
            return std::string("no box");
        return std::string("refused");
    });
    EXPECT_EQ(result, "refused");
    // The file was never there, and the refused write did not create it.
    EXPECT_EQ(ReadFile("quillo.cfg"), "<missing>");
}

// A folder that refuses new files leaves only the file itself: rewritten in place when the new
// settings fit in its length, left whole otherwise.
TEST_F(SettingsFileTest, AReadOnlyFolderRewritesTheFileInPlaceOnlyWhenTheSettingsFit)
{
    WriteFile("quillo.cfg", "old@example.org old.example.org");
    ::chmod("quillo.cfg", 0666);
    OpenFolderToAll(fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                    | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto save = [this](const std::string& server) {
        return RunUnprivileged([&] {
            if (WriteSettingsFile(&m_owner, Account("new@example.org", server)) && m_boxes.empty())
                return std::string("written");
            return m_boxes.size() == 1 ? m_boxes[0].text : std::string("no box");
        });
    };
    EXPECT_EQ(save("a.longer.example.org"),
              "Error opening config file\nThe folder or quillo.cfg may not be written; the old settings are kept.");
    EXPECT_EQ(ReadFile("quillo.cfg"), "old@example.org old.example.org");
    EXPECT_EQ(save("new.org"), "written");
    EXPECT_EQ(ReadFile("quillo.cfg"), "new@example.org new.org");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillo.cfg"});
}

TEST_F(SettingsFileTest, ASaveNeverWritesThroughALinkLeavingTheFolder)
{
    const std::string detail = "quillo.cfg is a link to something other than a file in its own folder; it was not followed.";
    std::string outside = (m_folder.parent_path() / (m_folder.filename().string() + "-outside.conf")).string();
    WriteFile(outside, "system file");
    // Making a device node succeeds only as root. Otherwise it fails with -1, and "device" stays a
    // dangling link target like "missing.cfg".
    ASSERT_EQ(::mknod("device", S_IFCHR | 0666, ::makedev(1, 3)), ::geteuid() == 0 ? 0 : -1);
    // The targets are a file outside the folder, a non-regular file and a missing file; each must
    // be refused the same way.
    for (const std::string& target : {outside, std::string("device"), std::string("missing.cfg")}) {
        SCOPED_TRACE(target);
        fs::remove("quillo.cfg");
        fs::create_symlink(target, "quillo.cfg");
        m_boxes.clear();
        EXPECT_FALSE(WriteSettingsFile(&m_owner, Account("f", "s")));
        ExpectOpenErrorBox(m_boxes, &m_owner, detail);
        // The link is left pointing where it did.
        EXPECT_EQ(fs::read_symlink("quillo.cfg"), target);
    }
    EXPECT_EQ(ReadFile(outside), "system file");
    // A dangling link does not lead a save to create its target.
    EXPECT_FALSE(fs::exists("missing.cfg"));
    fs::remove(outside);
}

// A file larger than a settings file may be is refused whole, with its size: its settings are not
// used in part (the ones past the cut would be lost: a send would go to port 25), and a save
// never writes back what it read of it.
TEST_F(SettingsFileTest, ALargeFileIsRefusedWithItsSizeAndNeverWrittenBackCut)
{
    // This is 73 KiB of filler, past the 64 KiB limit, and the port line lies beyond that limit.
    const std::string large = "me@example.org smtp.example.org\n" + std::string(73 * 1024, '#') + "\nport 587\n";
    WriteFile("quillo.cfg", large);
    // The message states the file's exact size in bytes.
    const std::string refusal = "Error in config file\nquillo.cfg is " + std::to_string(large.size())
                                + " bytes, more than the 64 KiB a settings file may hold; ";
    AccountSettings settings;
    settings.server = "kept";
    EXPECT_FALSE(ReadSettingsFile(&m_owner, settings));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, refusal + "none of its settings are used.");
    EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
    // A refused read changes no field.
    EXPECT_EQ(settings.server, "kept");

    m_boxes.clear();
    AccountSettings saved;
    EXPECT_FALSE(UpdateSettingsFile(&m_owner, [](AccountSettings& s) { s.server = "new.example.org"; }, saved));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, refusal + "it was not changed.");
    // The update refuses before writing, so the large file stays byte for byte as it was.
    EXPECT_EQ(ReadFile("quillo.cfg"), large);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillo.cfg"});

    // At the limit the file is read whole.
    const std::string full = "me@example.org smtp.example.org\n" + std::string(kMaxSettingsFileBytes - 42, '#') + "\nport 587\n";
    // The two fixed lines are 32 and 10 bytes, so adding kMaxSettingsFileBytes - 42 filler bytes
    // gives exactly the limit; the port after the filler must still be read.
    ASSERT_EQ(full.size(), kMaxSettingsFileBytes);
    WriteFile("quillo.cfg", full);
    ASSERT_TRUE(ReadSettingsFile(&m_owner, settings));
    EXPECT_EQ(settings.options.Port(), 587);
}

// A save makes its change on the file as it is at that moment, read again under the file's lock:
// what another program wrote since the dialog read it is kept, and so are the words after the
// server and what follows a Ctrl+Z.
TEST_F(SettingsFileTest, ASaveChangesTheFileAsItIsNow)
{
    WriteFile("quillo.cfg", "me@example.org smtp.example.org  # my main account\n");
    AccountSettings shown;
    ASSERT_TRUE(ReadSettingsFile(&m_owner, shown));
    // Another writer adds lines and a Ctrl+Z tail after the dialog's read; the update must start
    // from this version.
    WriteFile("quillo.cfg", "me@example.org smtp.example.org  # my main account\nuser me\npasswordeval pass mail\n\x1a"
                            "notes\r\n");
    AccountSettings saved;
    ASSERT_TRUE(UpdateSettingsFile(&m_owner, [](AccountSettings& s) { s.server = "mail.example.net"; }, saved));
    // Only the server word changes; the comment, the later lines and the bytes after Ctrl+Z are
    // kept exactly.
    EXPECT_EQ(ReadFile("quillo.cfg"), "me@example.org mail.example.net  # my main account\nuser me\npasswordeval pass "
                                      "mail\n\x1a" "notes\r\n");
    // The saved settings come from the fresh read, so they include the user line the dialog never
    // saw.
    EXPECT_EQ(saved.options.user, "me");
    EXPECT_TRUE(m_boxes.empty());

    // A missing file is made; one that cannot be written is reported as a write is.
    std::filesystem::remove("quillo.cfg");
    ASSERT_TRUE(UpdateSettingsFile(&m_owner, [](AccountSettings& s) { s.from = "a@x"; s.server = "s"; }, saved));
    // With no file, the update writes just the two words, as a plain write does.
    EXPECT_EQ(ReadFile("quillo.cfg"), "a@x s");
    std::filesystem::remove("quillo.cfg");
    std::filesystem::create_directory("quillo.cfg");
    EXPECT_FALSE(UpdateSettingsFile(&m_owner, [](AccountSettings&) {}, saved));
    // A folder in the file's place is refused with its own detail.
    ExpectOpenErrorBox(m_boxes, &m_owner, "quillo.cfg is not a regular file.");
}

// A password line is never read; the window says so once, and points to the keyring.
TEST_F(SettingsFileTest, APasswordLineIsWarnedOfOnce)
{
    WriteFile("quillo.cfg", "me@example.org smtp.example.org\nuser me\npassword secret\n");
    AccountSettings settings;
    ASSERT_TRUE(ReadSettingsFile(&m_owner, settings));
    // The second call shows nothing; only one box in all is allowed.
    WarnOfPasswordLine(&m_owner, settings);
    WarnOfPasswordLine(&m_owner, settings);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "quillo.cfg holds a password line, which Quillo never reads: it keeps the password in the "
                               "desktop's keyring. Type the password in Configure > Settings to store it there.");
    EXPECT_EQ(m_boxes[0].caption, "Password");
    EXPECT_EQ(m_boxes[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(m_boxes[0].owner, &m_owner);
}

TEST_F(SettingsFileTest, TheProcessWideSettingsFollowWhatIsUsed)
{
    WriteFile("quillo.cfg", "me@example.org mail.example.org\nport 587\ntls on\n");
    AccountSettings settings;
    ASSERT_TRUE(ReadSettingsFile(&m_owner, settings));
    // UseSettings copies the read values into g_fromAddress, g_smtpServer and g_accountOptions.
    UseSettings(settings);
    EXPECT_EQ(g_fromAddress, "me@example.org");
    EXPECT_EQ(g_smtpServer, "mail.example.org");
    EXPECT_EQ(g_accountOptions.Port(), 587);
    EXPECT_EQ(g_accountOptions.Security(), TransportSecurity::StartTls);
    // Empty settings replace the earlier ones fully, clearing the server and the need for TLS or
    // login.
    UseSettings(AccountSettings{});
    EXPECT_EQ(g_smtpServer, "");
    EXPECT_FALSE(g_accountOptions.NeedsTlsOrLogin());
}

}  // namespace
}  // namespace quillo::test
