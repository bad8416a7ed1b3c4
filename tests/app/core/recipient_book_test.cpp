// Recipients found by the name a script gives: whole lines of recipients.txt, names matched
// without regard to the case of ASCII letters, bare addresses never taken for names.
#include "app/core/recipient_book.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace {

TEST(RecipientBook, FindsNamedLinesIgnoringCase)
{
    quillo::test::TempFolder folder;
    const std::string path = (folder.Path() / "recipients.txt").string();
    // A name longer than the window's 79-character entries is still read whole.
    const std::string longName(90, 'n');
    std::ofstream(path, std::ios::binary) << "Jo Smith <0170111@sms.example.net>\r\n\r\n0170999@sms.example.net\n"
                                             "\"Smith, Jo\" <0170222@sms.example.net>\n"
                                          << longName << " <long@example.net>\n"
                                          << "J\xc3\x96 <0170333@sms.example.net>\n"
                                          << "jo smith <second@example.net>\x1aNot Read <x@example.net>\n";
    std::vector<RecipientLine> book;
    ASSERT_TRUE(ReadRecipientBook(path, book));
    ASSERT_EQ(book.size(), 6u);

    const struct {
        const char* name;
        const char* address;  // null: not found
    } lookups[] = {
        {"jo smith", "0170111@sms.example.net"},  // the first of two equal names
        {"  JO SMITH\t", "0170111@sms.example.net"},
        {"smith, jo", "0170222@sms.example.net"},
        {"J\xc3\x96", "0170333@sms.example.net"},
        {"j\xc3\xb6", nullptr},  // only ASCII letters fold
        {"0170999@sms.example.net", nullptr},
        {"Not Read", nullptr},
        {"Jo", nullptr},
        {"", nullptr},
    };
    for (const auto& l : lookups) {
        const RecipientLine* found = FindRecipientByName(book, l.name);
        EXPECT_EQ(found ? found->address : "(none)", l.address ? l.address : "(none)") << l.name;
    }
    const RecipientLine* longOne = FindRecipientByName(book, longName);
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(longOne->address, "long@example.net");
}

// quillo-send reads the file as the window's list does: a named line too long to be one entry,
// or one past the list's last entry, names no one.
TEST(RecipientBook, ReadsTheFileAsTheWindowsListDoes)
{
    quillo::test::TempFolder folder;
    const std::string path = (folder.Path() / "recipients.txt").string();
    std::string content = "Jo <jo@x.org>\n" "Far <" + std::string(kMaxNamedRecipientLength, 'd') + ">\n";
    for (std::size_t i = 0; i < kMaxRecipients; ++i)
        content += "r" + std::to_string(i) + "@x.org\n";
    content += "Late <late@x.org>\n";
    std::ofstream(path, std::ios::binary) << content;
    std::vector<RecipientLine> book;
    ASSERT_TRUE(ReadRecipientBook(path, book));
    EXPECT_NE(FindRecipientByName(book, "Jo"), nullptr);
    EXPECT_EQ(FindRecipientByName(book, "Far"), nullptr);
    EXPECT_EQ(FindRecipientByName(book, "Late"), nullptr);
}

TEST(RecipientBook, RefusesMissingAndOversizedFiles)
{
    quillo::test::TempFolder folder;
    std::vector<RecipientLine> book;
    EXPECT_FALSE(ReadRecipientBook((folder.Path() / "none.txt").string(), book));
    EXPECT_EQ(errno, ENOENT);
    const std::string big = (folder.Path() / "big.txt").string();
    std::ofstream(big, std::ios::binary) << std::string(kMaxRecipientBookBytes + 1, '\n');
    EXPECT_FALSE(ReadRecipientBook(big, book));
    EXPECT_EQ(errno, EFBIG);
}

}  // namespace
