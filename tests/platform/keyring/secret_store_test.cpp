// Runs under tests/support/with_keyring.sh: a Secret Service of its own, unlocked.
#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// secret-tool with the given arguments and standard input; its output.
std::string SecretTool(const std::string& arguments, const std::string& input = "")
{
    const std::string command = input.empty() ? "secret-tool " + arguments + " </dev/null"
                                              : "printf '%s' '" + input + "' | secret-tool " + arguments;
    std::string output;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            output.append(buffer, n);
        ::pclose(p);
    }
    return output;
}

TEST(SecretStore, SharesPasswordsWithOtherProgramsByHostServiceAndUser)
{
    // Stored by another program, found here.
    SecretTool("store --label=x host smtp.example.org service smtp user me@example.org", "from-the-tool");
    std::string password;
    EXPECT_EQ(LookupSmtpPassword("smtp.example.org", "me@example.org", password), SecretResult::Done);
    EXPECT_EQ(password, "from-the-tool");

    // Stored here (replacing the other), found by the tool.
    EXPECT_EQ(StoreSmtpPassword("smtp.example.org", "me@example.org", "p\xc3\xa4ss word"), SecretResult::Done);
    EXPECT_EQ(SecretTool("lookup host smtp.example.org service smtp user me@example.org"), "p\xc3\xa4ss word");
    EXPECT_EQ(LookupSmtpPassword("smtp.example.org", "me@example.org", password), SecretResult::Done);
    EXPECT_EQ(password, "p\xc3\xa4ss word");

    // Every attribute counts.
    SecretTool("store --label=x host smtp.example.org service imap user other@example.org", "imap");
    struct Miss {
        const char* host;
        const char* user;
    };
    for (const Miss& miss : {Miss{"smtp.example.org", "other@example.org"}, Miss{"mail.example.org", "me@example.org"},
                             Miss{"smtp.example.org", ""}}) {
        std::string none = "untouched";
        EXPECT_EQ(LookupSmtpPassword(miss.host, miss.user, none), SecretResult::NotFound) << miss.host << " " << miss.user;
        EXPECT_EQ(none, "untouched");
    }

    EXPECT_EQ(ClearSmtpPassword("smtp.example.org", "me@example.org"), SecretResult::Done);
    EXPECT_EQ(ClearSmtpPassword("smtp.example.org", "me@example.org"), SecretResult::NotFound);
    EXPECT_EQ(LookupSmtpPassword("smtp.example.org", "me@example.org", password), SecretResult::NotFound);
    EXPECT_EQ(SecretTool("lookup host smtp.example.org service smtp user me@example.org"), "");
}

}  // namespace
