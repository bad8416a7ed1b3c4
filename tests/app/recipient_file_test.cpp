/*
 * Checks how LoadRecipients and ReloadRecipients turn the recipients file in the working folder
 * into combo-box entries, using the ShellTest fixture's WriteFile, m_owner and its recorded
 * message boxes m_boxes. Each test writes or shapes the file, loads it into a fresh CComboBox and
 * compares the sorted entries with the expected ones, so the file's line order never matters. The
 * cases cover line ends, Ctrl+Z, the cut at kMaxRecipientLength, named lines up to
 * kMaxNamedRecipientLength, and missing, unreadable and linked files. They also cover the entry
 * cap kMaxRecipients, and the failure cases expect a single box with the fixed text.
 */
#include "app/recipient_file.h"

#include "platform/ui/combo_box.h"
#include "shell_fixture.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace quillo::test {
namespace {

using RecipientFileTest = ShellTest;

// The list's entries in sorted order (the list sorts them itself; the file's order does not count).
std::vector<std::string> Entries(const CComboBox& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries.push_back(list.GetLBText(i));
    // Sorting on this side as well lets the comparison with Sorted hold whatever order GetLBText
    // returns.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Puts the expected entries in the same order, so a case can list them in file order.
std::vector<std::string> Sorted(std::vector<std::string> entries)
{
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A bare line's pieces of 79 characters.
std::vector<std::string> Pieces(const std::string& line)
{
    std::vector<std::string> pieces;
    // Cuts every kMaxRecipientLength characters, and the last piece is the remainder. An empty
    // line gives no pieces. For example, 100 characters give 79 and 21.
    for (std::size_t at = 0; at < line.size(); at += kMaxRecipientLength)
        pieces.push_back(line.substr(at, kMaxRecipientLength));
    return pieces;
}

TEST_F(RecipientFileTest, EachLineBecomesOneEntry)
{
    struct Case {
        std::string content;
        std::vector<std::string> entries;
    };
    // These lengths sit around the 79-character cut: 78 stays whole, 79 fills an entry exactly,
    // and 100 splits into 79 and 21.
    const std::string s78(78, 'e'), s79(79, 'n'), s100(100, 'h');
    // "Jo Smith <" is 10 characters, so 10 + 68 + 1 = 79, a named line of exactly the cut length.
    // The assertion below guards that sum.
    const std::string named79 = "Jo Smith <" + std::string(68, 'd') + ">";
    // Far longer than 79 characters and holding a comma inside the quoted name, yet the case
    // expects it as one entry.
    const std::string namedLong = "\"Smith, Jo\" <" + std::string(300, 'd') + "@x>";
    // The address alone is kMaxNamedRecipientLength long, so with "Jo <" and ">" the line passes
    // the named bound and is cut like a bare line.
    const std::string tooLong = "Jo <" + std::string(kMaxNamedRecipientLength, 'd') + ">";
    ASSERT_EQ(named79.size(), 79u);
    // Each case gives the file's bytes and the entries they must yield, in file order.
    const Case cases[] = {
        {"a@x\n\nb@x\n", {"a@x", "", "b@x"}},      // an empty line gives an empty entry
        {"a@x\r\nb@x\r\n", {"a@x", "b@x"}},        // CR LF line ends
        {"a@x\nb@x", {"a@x", "b@x"}},              // last line without line end
        {"", {}},
        {"\n", {""}},
        {"same@x\nsame@x\n", {"same@x", "same@x"}},  // duplicates stay
        {" spaced@x \n", {" spaced@x "}},            // nothing is trimmed
        {"a\rb\n", {"a\rb"}},                      // a CR elsewhere stays
        {"tail\r", {"tail\r"}},
        {"a@x\x1a" "b@x\n", {"a@x"}},              // Ctrl+Z ends the file
        {"a@x\r\x1a", {"a@x\r"}},
        {s78 + "\r\n", {s78}},
        {s79 + "\n", {s79, ""}},                   // exactly 79: the line feed is an entry of its own
        {s79 + "\r\n", {s79, ""}},
        {s79, {s79}},
        {s100 + "\n", {std::string(79, 'h'), std::string(21, 'h')}},
        {std::string(200, 'k'), {std::string(79, 'k'), std::string(79, 'k'), std::string(42, 'k')}},
        // A line naming its recipient is one entry however long, within a bound.
        {"Jo <a@x>\r\nb@x\r\n", {"Jo <a@x>", "b@x"}},
        {named79 + "\n", {named79}},
        {namedLong + "\r\n" + s100, {namedLong, std::string(79, 'h'), std::string(21, 'h')}},
        {namedLong, {namedLong}},
        {tooLong + "\n", Pieces(tooLong)},
        {"Jo <a b@x>" + s100 + "\n", Pieces("Jo <a b@x>" + s100)},  // no address of one word: bare
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file and loads into a new list, so no entry carries over
        // from the case before.
        WriteFile("recipients.txt", c.content);
        CComboBox list;
        LoadRecipients(list, &m_owner);
        EXPECT_EQ(Entries(list), Sorted(c.entries)) << testing::PrintToString(c.content);
        // A load leaves nothing selected, and CB_ERR is what GetCurSel gives then.
        EXPECT_EQ(list.GetCurSel(), CB_ERR);
    }
    // None of these contents, the empty file included, produces a message box.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RecipientFileTest, ReloadShowsTheFileOnceAndClearsTheSelection)
{
    WriteFile("recipients.txt", "b@x\na@x\n");
    CComboBox list;
    LoadRecipients(list, &m_owner);
    // A selection is made before each reload, to check that the reload drops it rather than
    // keeping index 0 or 1.
    list.SetCurSel(0);

    ReloadRecipients(list, &m_owner);
    list.SetCurSel(1);
    // Reloading twice must not append the lines again, so each entry is listed once.
    ReloadRecipients(list, &m_owner);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"a@x", "b@x"}));
    EXPECT_EQ(list.GetCurSel(), CB_ERR);

    WriteFile("recipients.txt", "c@x\n");  // edited meanwhile
    // The reload rereads the file, and the edited content replaces both old entries.
    ReloadRecipients(list, &m_owner);
    EXPECT_EQ(Entries(list), std::vector<std::string>{"c@x"});
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RecipientFileTest, AMissingFileIsCreatedEmptyWithoutAMessage)
{
    CComboBox list;
    LoadRecipients(list, &m_owner);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(m_boxes.empty());
    // The load leaves a regular, empty file behind that this user can write, and shows no box
    // about it.
    EXPECT_TRUE(fs::is_regular_file("recipients.txt"));
    EXPECT_EQ(fs::file_size("recipients.txt"), 0u);
    EXPECT_EQ(::access("recipients.txt", W_OK), 0);
}

TEST_F(RecipientFileTest, AFolderInPlaceOfTheFileIsReportedAndTheListKept)
{
    // A directory under the file's name makes the open fail. The entry already in the list must
    // survive that failure.
    fs::create_directory("recipients.txt");
    CComboBox list;
    list.AddString("kept@x");
    LoadRecipients(list, &m_owner);
    EXPECT_EQ(Entries(list), std::vector<std::string>{"kept@x"});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Unable to open Recipients file");
    EXPECT_EQ(m_boxes[0].caption, "Error");
    EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(m_boxes[0].owner, &m_owner);
}

TEST_F(RecipientFileTest, ADanglingLinkIsNotFollowedToMakeItsTarget)
{
    fs::create_directory("elsewhere");
    // The link points at a file that does not exist. The test expects no target to be created
    // through it and the link to stay a link.
    fs::create_symlink(m_folder / "elsewhere" / "target.txt", "recipients.txt");
    CComboBox list;
    LoadRecipients(list, &m_owner);
    EXPECT_FALSE(fs::exists(m_folder / "elsewhere" / "target.txt"));
    EXPECT_TRUE(fs::is_symlink("recipients.txt"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Unable to open Recipients file");
    // A link to an existing file is read as that file.
    WriteFile(m_folder / "elsewhere" / "target.txt", "kept@x\n");
    // The same list is loaded again once the target exists. The single entry shows that the
    // earlier failure added nothing and that the link is read through.
    LoadRecipients(list, &m_owner);
    EXPECT_EQ(Entries(list), std::vector<std::string>{"kept@x"});
}

// What an ordinary user's load gives: the entries, then "box" when the message was shown.
std::string LoadAsText(std::vector<MessageBoxRecord>& boxes, const CWnd* owner)
{
    // Flattens a load into one string so it can come back through RunUnprivileged. Each entry ends
    // in ";" and each recorded box appends "box" or "other box".
    CComboBox list;
    LoadRecipients(list, owner);
    std::string result;
    for (const std::string& entry : Entries(list))
        result += entry + ";";
    for (const MessageBoxRecord& box : boxes)
        result += box.text == "Unable to open Recipients file" && box.caption == "Error" ? "box" : "other box";
    return result;
}

TEST_F(RecipientFileTest, AnUnreadableFileIsReported)
{
    WriteFile("recipients.txt", "secret@x\n");
    ::chmod("recipients.txt", 0);
    // Root can read a file of mode 0, so the load runs through RunUnprivileged for the permission
    // to count.
    OpenFolderToAll();
    // "box" alone means no entries and exactly one box, the expected one.
    EXPECT_EQ(RunUnprivileged([this] { return LoadAsText(m_boxes, &m_owner); }), "box");
}

TEST_F(RecipientFileTest, AMissingFileInAReadOnlyFolderIsReported)
{
    // The folder gets read and search permission for everyone but no write permission, so the
    // missing file cannot be created in it.
    OpenFolderToAll(fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                    | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(RunUnprivileged([this] { return LoadAsText(m_boxes, &m_owner); }), "box");
    // The failed creation leaves no file behind.
    EXPECT_FALSE(fs::exists("recipients.txt"));
}

TEST_F(RecipientFileTest, AHugeFileIsReadUpToTheLimit)
{
    std::string content;
    // That is 50 lines more than kMaxRecipients, each one distinct ("r0", "r1", ...), so only the
    // cap can account for the count.
    for (std::size_t i = 0; i < kMaxRecipients + 50; ++i)
        content += "r" + std::to_string(i) + "\n";
    WriteFile("recipients.txt", content);
    CComboBox list;
    LoadRecipients(list, &m_owner);
    // The list stops at exactly kMaxRecipients entries.
    EXPECT_EQ(static_cast<std::size_t>(list.GetCount()), kMaxRecipients);
}

}  // namespace
}  // namespace quillo::test
