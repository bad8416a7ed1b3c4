// Settings of other programs that quillo.cfg may share (msmtp's passwordeval): read by the
// command-line sender, and still kept as they are when the window rewrites the file.
#include "app/core/account_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(KeptSetting, ReadsAValueTheWindowKeepsAsItIs)
{
    const std::string text = "me@example.org smtp.example.org\n"
                             "passwordeval gpg -q -d ~/.pw.gpg\n"
                             "passwordevalx other\n"
                             "port 587\n"
                             "  passwordeval   \"pass show mail/smtp \\\"main\\\"\"  \r\n"
                             "# passwordeval commented\n";
    AccountSettings settings;
    std::vector<SettingsProblem> problems;
    ParseAccountSettings(text, settings, problems);
    EXPECT_TRUE(problems.empty());

    std::string value;
    ASSERT_TRUE(KeptSettingValue(settings, "passwordeval", value));
    EXPECT_EQ(value, "pass show mail/smtp \"main\"");  // the last line counts
    EXPECT_FALSE(KeptSettingValue(settings, "password", value));
    EXPECT_TRUE(HasKeptSetting(settings, "passwordeval"));
    EXPECT_FALSE(HasKeptSetting(settings, kPasswordKey));  // neither passwordevalx nor the commented line

    settings.keptLines.erase(settings.keptLines.begin() + 2);
    ASSERT_TRUE(KeptSettingValue(settings, "passwordeval", value));
    EXPECT_EQ(value, "gpg -q -d ~/.pw.gpg");

    settings.keptLines.push_back("passwordeval \"not closed");
    EXPECT_FALSE(KeptSettingValue(settings, "passwordeval", value));
    settings.keptLines.push_back(" password \"not closed");
    EXPECT_TRUE(HasKeptSetting(settings, kPasswordKey));  // whatever its value

    // What the window writes back keeps every such line where it was.
    AccountSettings rewritten;
    ParseAccountSettings(FormatAccountSettings(settings), rewritten, problems);
    EXPECT_EQ(rewritten.keptLines, settings.keptLines);
    EXPECT_EQ(rewritten.options.Port(), 587);
}

}  // namespace
