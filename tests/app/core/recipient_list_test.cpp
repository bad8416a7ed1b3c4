// Which lines of recipients.txt are one entry: what Add recipient checks before it writes a line.
// How whole files are read is tested through the window's list (tests/app/recipient_file_test.cpp)
// and quillo-send's names (recipient_book_test.cpp).
#include "app/core/recipient_list.h"

#include <gtest/gtest.h>

namespace {

TEST(RecipientList, TellsWhichLinesAreOneEntry)
{
    EXPECT_TRUE(IsOneRecipientEntry(std::string(78, 'a')));
    EXPECT_FALSE(IsOneRecipientEntry(std::string(79, 'a')));  // followed by an empty entry
    EXPECT_TRUE(IsOneRecipientEntry("Jo <" + std::string(kMaxNamedRecipientLength - 5, 'a') + ">"));
    EXPECT_FALSE(IsOneRecipientEntry("Jo <" + std::string(kMaxNamedRecipientLength - 4, 'a') + ">"));
}

}  // namespace
