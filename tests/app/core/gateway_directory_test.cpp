// The gateway directory: the shipped file, the format's rules, a user's file beside it, and
// finding an entry by an address's domain.
#include "app/core/gateway_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Scans the list in order and returns a pointer to the first entry whose id matches, or null when
// none does; the pointer stays usable only while the vector it points into is alive and unchanged.
const GatewayEntry* FindById(const std::vector<GatewayEntry>& entries, const std::string& id)
{
    for (const GatewayEntry& entry : entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Every problem the parser finds in the shipped text is reported as its own failure with its line
// number, so one bad line in the shipped file names itself instead of only changing the counts
// below.
TEST(GatewayDirectory, ShippedFileHoldsTheDocumentedGateways)
{
    const ParsedGateways shipped = ParseGatewayDirectory(ShippedGatewayText());
    for (const GatewayLineProblem& problem : shipped.problems)
        ADD_FAILURE() << "line " << problem.line << ": " << problem.message;
    std::set<std::string> ids;
    for (const GatewayEntry& entry : shipped.entries)
        ids.insert(entry.id);
    // Compared as a set, so order does not matter; adding or dropping a gateway in the shipped
    // file means editing this list to match.
    EXPECT_EQ(ids, (std::set<std::string>{"att-sms", "att-mms", "verizon-sms", "verizon-mms", "tmobile", "sprint",
                                          "nextel", "alltel", "google-fi", "rogers", "bell", "vodafone-cz",
                                          "smsgate", "world-text", "dotdigital", "lox24", "puzzel", "burst-sms",
                                          "smsportal"}));

    const GatewayEntry* att = FindById(shipped.entries, "att-sms");
    ASSERT_NE(att, nullptr);
    // Checks every field at once: a full retirement date with day 17, the number form and its
    // length of 10, and the note as the file gives it.
    EXPECT_EQ(*att, (GatewayEntry{"att-sms", "AT&T (SMS)", "US", "{number}@txt.att.net", NumberForm::National, 10,
                                  SubjectUse::Unknown, true, {2025, 6, 17}, "Shut down; mail bounces with 550."}));
    // A zero month or day in a date stands for a part not known: {2024, 12, 0} is only a month and
    // {2023, 0, 0} only a year, while {} is retired with no date at all. "-" is an address written
    // as a bare dash, as rogers has.
    const struct {
        const char* id;
        const char* address;
        bool retired;
        GatewayDate on;
    } facts[] = {
        {"verizon-sms", "{number}@vtext.com", true, {2027, 3, 31}},
        {"verizon-mms", "{number}@vzwpix.com", true, {2027, 3, 31}},
        {"att-mms", "{number}@mms.att.net", true, {2025, 6, 17}},
        {"tmobile", "{number}@tmomail.net", true, {2024, 12, 0}},
        {"sprint", "{number}@messaging.sprintpcs.com", true, {}},
        {"google-fi", "{number}@msg.fi.google.com", false, {}},
        {"rogers", "-", true, {2023, 7, 0}},
        {"vodafone-cz", "{number}@vodafonemail.cz", true, {2023, 0, 0}},
        {"smsgate", "{number}@smtp.sms-gate.app", false, {}},
        {"world-text", "{number}@sms.world-text.com", false, {}},
    };
    // SCOPED_TRACE tags each failure with the id being checked; ASSERT_NE leaves the whole test at
    // the first id not found, so later rows are then not checked.
    for (const auto& f : facts) {
        SCOPED_TRACE(f.id);
        const GatewayEntry* entry = FindById(shipped.entries, f.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->addressTemplate, f.address);
        EXPECT_EQ(entry->retired, f.retired);
        EXPECT_EQ(entry->retiredOn, f.on);
    }
}

TEST(GatewayDirectory, BadLinesAreReportedByNumberAndTheRestStillCount)
{
    // Its "international" takes no digit count, so the entry below carries 0 for the length;
    // "secret" maps to SubjectUse::Secret and "active" to not retired with no date.
    const std::string good = "gateway ok \"OK\" DE \"{number}@sms.example\" international secret active \"\"";
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {"gateway", "a gateway line has eight fields after the word gateway (id, name, country, address, number, "
                    "subject, status, note); this one has 0"},
        {"gate x \"X\" US \"{number}@a.example\" any unknown active \"\"", "a line starts with the word gateway"},
        {"gateway Bad \"X\" US \"{number}@a.example\" any unknown active \"\"",
         "the id \"Bad\" is not lower-case letters, digits, \"-\", \".\" and \"_\""},
        {"gateway x \"\" US \"{number}@a.example\" any unknown active \"\"", "the name is empty"},
        {"gateway x \"X\" usa \"{number}@a.example\" any unknown active \"\"",
         "the country \"usa\" is not a two-letter code in capitals or \"-\""},
        {"gateway x \"X\" US \"number@a.example\" any unknown active \"\"",
         "in the address \"number@a.example\": the part before \"@\" needs the field {number}"},
        {"gateway x \"X\" US \"{number}.{number}@a.example\" any unknown active \"\"",
         "in the address \"{number}.{number}@a.example\": the field {number} appears twice"},
        {"gateway x \"X\" US \"{number}@a@b.example\" any unknown active \"\"",
         "in the address \"{number}@a@b.example\": an address needs one \"@\""},
        {"gateway x \"X\" US \"{number}@{host}\" any unknown active \"\"",
         "in the address \"{number}@{host}\": the domain after \"@\" must be letters, digits, dots and dashes"},
        {"gateway x \"X\" US \"{Key}.{number}@a.example\" any unknown active \"\"",
         "in the address \"{Key}.{number}@a.example\": a field is a name of lower-case letters, digits and \"_\" "
         "between { and }"},
        {"gateway x \"X\" US \"a b{number}@a.example\" any unknown active \"\"",
         "in the address \"a b{number}@a.example\": text around the fields must be letters, digits and . _ + - ="},
        {"gateway x \"X\" US \"{number}@a.example\" national:16 unknown active \"\"",
         "the number \"national:16\" is not national:<digits> (1 to 15), international or any"},
        {"gateway x \"X\" US \"{number}@a.example\" any maybe active \"\"",
         "the subject \"maybe\" is not unknown, ignored, secret or message"},
        {"gateway x \"X\" US \"{number}@a.example\" any unknown retired:2025-02-29 \"\"",
         "the status \"retired:2025-02-29\" is not active, retired, or retired: with a date (2025, 2025-06 or "
         "2025-06-17)"},
        {"gateway x \"X\" US \"{number}@a.example\" any unknown retired:2025-6 \"\"",
         "the status \"retired:2025-6\" is not active, retired, or retired: with a date (2025, 2025-06 or "
         "2025-06-17)"},
        {"gateway x \"X US \"{number}@a.example\" any unknown active \"\"", "a closing quote must be followed by a blank"},
        {"gateway x \"X\" US \"{number}@a.example\" any unknown active \"open", "a quoted text has no closing quote"},
        {"gateway x \"X\x01\" US \"{number}@a.example\" any unknown active \"\"", "the line holds a control character"},
        {"gateway x \"X\xff\" US \"{number}@a.example\" any unknown active \"\"", "the line is not UTF-8 text"},
        {good + std::string(4096, ' '), "the line is longer than 4096 bytes"},
        {good, "the id \"ok\" is already used on line 2"},
    };
    for (const auto& c : cases) {
        // Only the first 80 characters are traced, so the case of more than 4096 bytes does not
        // flood the output.
        SCOPED_TRACE(c.line.substr(0, 80));
        // Around the bad line: a comment, a good line, an empty line, and a good line after it.
        const std::string text = "# comment\r\n" + good + "\r\n\n" + c.line + "\n  # indented comment\n" +
                                 "gateway after \"After\" - - any unknown retired \"\"";
        const ParsedGateways parsed = ParseGatewayDirectory(text);
        ASSERT_EQ(parsed.problems.size(), 1u);
        EXPECT_EQ(parsed.problems[0].line, 4);
        EXPECT_EQ(parsed.problems[0].message, c.message);
        // The bad line gives no entry, and for the repeated id the first line keeps the entry, so
        // exactly the two good lines remain.
        ASSERT_EQ(parsed.entries.size(), 2u);
        EXPECT_EQ(parsed.entries[0], (GatewayEntry{"ok", "OK", "DE", "{number}@sms.example", NumberForm::International,
                                                   0, SubjectUse::Secret, false, {}, ""}));
        // This line uses bare "-" for both country and address and plain "retired" with no date,
        // showing that these unquoted forms are accepted.
        EXPECT_EQ(parsed.entries[1].id, "after");
    }

    // Quoted texts take \" and \\; a "#" inside one, or inside a word, starts no comment.
    const ParsedGateways quoted = ParseGatewayDirectory(
        "gateway q \"Say \\\"hi\\\" \\\\ #1\" - \"{number}@q.example\" national:9 message retired:2024 a#b # end");
    ASSERT_TRUE(quoted.problems.empty()) << quoted.problems[0].message;
    EXPECT_EQ(quoted.entries.at(0), (GatewayEntry{"q", "Say \"hi\" \\ #1", "-", "{number}@q.example",
                                                  NumberForm::National, 9, SubjectUse::Message, true, {2024, 0, 0},
                                                  "a#b"}));
}

// A working folder of its own for a user's gateways.txt.
class UserGatewayFile : public testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of the buffer in place, which is why the string's own writable
    // data is passed. Each test gets a fresh folder, and a failed ASSERT here stops the test
    // before it runs.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quillo-gateways-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_file = (m_dir / "gateways.txt").string();
    }
    // remove_all also takes the links, FIFOs and oversized files the tests leave in the folder.
    void TearDown() override { fs::remove_all(m_dir); }
    // Binary mode writes the bytes unchanged. The stream is a temporary, so it is closed and
    // flushed at the end of the statement, before the loader reads the file.
    void Write(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }

    fs::path m_dir;
    std::string m_file;
};

// Two entries that stand for the shipped text, so the user file's effect can be seen by id and
// position.
const char* const kShipped =
    "gateway one \"One\" US \"{number}@one.example\" national:10 unknown active \"\"\n"
    "gateway two \"Two\" US \"{number}@two.example\" national:10 unknown active \"\"\n";

TEST_F(UserGatewayFile, AddsEntriesAndReplacesShippedOnesById)
{
    Write("gateway two \"Two, now gone\" US \"{number}@two.example\" national:10 unknown retired:2026-01-05 \"\"\n"
          "gateway two-again \"Broken\" US \"{number}@two.example\" national:99 unknown active \"\"\n"
          "gateway three \"Three\" GB \"{number}@three.example\" international ignored active \"mine\"\n");
    const GatewayDirectory directory = LoadGatewayDirectory(kShipped, m_file);
    // Three entries: the replacing "two" takes the shipped entry's place, the bad line adds
    // nothing, and the new "three" comes after the shipped ones.
    ASSERT_EQ(directory.entries.size(), 3u);
    EXPECT_EQ(directory.entries[0].id, "one");
    EXPECT_EQ(directory.entries[1].name, "Two, now gone");  // in the shipped entry's place
    EXPECT_EQ(directory.entries[1].retiredOn, (GatewayDate{2026, 1, 5}));
    EXPECT_EQ(directory.entries[2].id, "three");
    // Problems from the user file are plain strings that start with the file's path and the line
    // number.
    EXPECT_EQ(directory.problems, (std::vector<std::string>{
        m_file + ", line 2: the number \"national:99\" is not national:<digits> (1 to 15), international or any"}));
}

TEST_F(UserGatewayFile, OnlyARegularFileOfItsOwnIsRead)
{
    // No file: the shipped entries, no problem.
    GatewayDirectory directory = LoadGatewayDirectory(kShipped, m_file);
    EXPECT_EQ(directory.entries.size(), 2u);
    EXPECT_TRUE(directory.problems.empty());

    const std::string elsewhere = (m_dir / "elsewhere.txt").string();
    std::ofstream(elsewhere) << "gateway linked \"Linked\" - \"{number}@l.example\" any unknown active \"\"\n";
    // The link points at a readable, valid file, yet it is refused and the shipped two entries
    // stay; only the name given as m_file is judged, not what it points to.
    fs::create_symlink(elsewhere, m_file);
    directory = LoadGatewayDirectory(kShipped, m_file);
    EXPECT_EQ(directory.entries.size(), 2u);
    EXPECT_EQ(directory.problems,
              (std::vector<std::string>{m_file + " is not a regular file (a link, folder or device); it was not read."}));

    fs::remove(m_file);
    ASSERT_EQ(::mkfifo(m_file.c_str(), 0600), 0);  // would keep a plain read waiting
    EXPECT_EQ(LoadGatewayDirectory(kShipped, m_file).problems.size(), 1u);

    fs::remove(m_file);
    // One byte over kMaxUserGatewayFile is refused before parsing, so only the size problem is
    // reported and not the overlong line. The message states 1 MiB while the limit comes from the
    // constant, so changing one means checking the other.
    Write(std::string(kMaxUserGatewayFile + 1, '#'));
    EXPECT_EQ(LoadGatewayDirectory(kShipped, m_file).problems,
              (std::vector<std::string>{m_file + " is larger than 1 MiB; it was not read."}));
}

TEST(GatewayDirectory, FindsTheEntryOfAnAddressesDomain)
{
    // An empty path for the user file loads the shipped entries alone.
    const std::vector<GatewayEntry> entries = LoadGatewayDirectory(ShippedGatewayText(), "").entries;
    const struct {
        const char* address;
        const char* id;  // null: none
    } cases[] = {
        {"5551234567@vtext.com", "verizon-sms"},
        {"5551234567@VZWPix.COM", "verizon-mms"},
        {"\"odd@name\"@txt.att.net", "att-sms"},
        {"491701234567@smtp.sms-gate.app", "smsgate"},
        {"5551234567@sub.vtext.com", nullptr},
        {"5551234567@vtext.com.example", nullptr},
        {"vtext.com", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const GatewayEntry* found = FindGatewayForAddress(entries, c.address);
        // Both sides are turned into text with "(none)" standing for null, so a wrong match prints
        // the id found instead of a pointer.
        EXPECT_EQ(found ? found->id : "(none)", c.id ? c.id : "(none)") << c.address;
    }
}

}  // namespace
