// Runs under tests/support/with_keyring.sh: a Secret Service of its own, unlocked, where no prompt
// can be shown.
#include "platform/secret_store.h"
#include "tests/support/test_keyring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr const char* kHost = "smtp.example.org";
constexpr const char* kUser = "me@example.org";

// secret-tool with the given arguments and standard input; its output.
std::string SecretTool(const std::string& arguments, const std::string& input = "")
{
    const std::string command = input.empty() ? "secret-tool " + arguments + " </dev/null 2>&1"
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

std::string Account(const std::string& user = kUser)
{
    return std::string("host ") + kHost + " service smtp user " + user;
}

// The secrets of every entry under the account's attributes, whoever stored it.
std::set<std::string> SecretsStored(const std::string& user = kUser)
{
    std::set<std::string> secrets;
    const std::string listed = SecretTool("search --all " + Account(user));
    for (std::size_t at = listed.find("secret = "); at != std::string::npos; at = listed.find("secret = ", at + 1))
        secrets.insert(listed.substr(at + 9, listed.find('\n', at) - at - 9));
    return secrets;
}

std::string Lookup(const std::string& user = kUser)
{
    SecretText password;
    return LookupSmtpPassword(kHost, user, password) == SecretResult::Done ? std::string(password.View()) : "(none)";
}

TEST(SecretStore, SharesPasswordsWithOtherProgramsByHostServiceAndUser)
{
    // Stored by another program, found here.
    SecretTool("store --label=x " + Account(), "from-the-tool");
    EXPECT_EQ(Lookup(), "from-the-tool");

    // Stored here, found by the tool.
    EXPECT_EQ(StoreSmtpPassword(kHost, "you@example.org", "p\xc3\xa4ss word"), SecretResult::Done);
    EXPECT_EQ(SecretTool("lookup " + Account("you@example.org")), "p\xc3\xa4ss word");
    EXPECT_EQ(Lookup("you@example.org"), "p\xc3\xa4ss word");
    EXPECT_EQ(StoreSmtpPassword(kHost, "you@example.org", "changed"), SecretResult::Done);
    EXPECT_EQ(SecretsStored("you@example.org"), std::set<std::string>{"changed"});

    // Beside the other program's entry, the program's own comes first; the other's stays as it was.
    EXPECT_EQ(StoreSmtpPassword(kHost, kUser, "our own"), SecretResult::Done);
    EXPECT_EQ(Lookup(), "our own");
    EXPECT_EQ(SecretsStored(), (std::set<std::string>{"from-the-tool", "our own"}));

    // Every attribute counts.
    SecretTool("store --label=x host smtp.example.org service imap user other@example.org", "imap");
    struct Miss {
        const char* host;
        const char* user;
    };
    for (const Miss& miss : {Miss{kHost, "other@example.org"}, Miss{"mail.example.org", kUser}, Miss{kHost, ""}}) {
        SecretText none("untouched");
        EXPECT_EQ(LookupSmtpPassword(miss.host, miss.user, none), SecretResult::NotFound) << miss.host << " " << miss.user;
        EXPECT_EQ(none, "untouched");
    }

    for (const char* user : {kUser, "you@example.org"}) {
        EXPECT_EQ(ClearSmtpPassword(kHost, user), SecretResult::Done);
        EXPECT_EQ(ClearSmtpPassword(kHost, user), SecretResult::NotFound);
    }
    EXPECT_EQ(Lookup(), "from-the-tool");
    EXPECT_EQ(Lookup("you@example.org"), "(none)");
}

// Clearing the password removes the entry the program stored, and no other program's: not one
// under the same three attributes (as msmtp's, stored with secret-tool), and not one with an
// attribute the program never sets, even beside the program's own schema.
TEST(SecretStore, ClearingRemovesOnlyTheProgramsOwnEntry)
{
    const std::string user = "three@example.org";
    SecretTool("store --label=msmtp " + Account(user), "msmtp");
    SecretTool("store --label=other " + Account(user) + " port 587", "other program");
    ASSERT_EQ(StoreSmtpPassword(kHost, user, "quillo"), SecretResult::Done);
    SecretTool("store --label='SMTP password for " + user + " at " + kHost + "' " + Account(user)
                   + " xdg:schema " + kQuilloSecretSchema + " port 25",
               "schema and more");
    ASSERT_EQ(SecretsStored(user), (std::set<std::string>{"msmtp", "other program", "quillo", "schema and more"}));

    EXPECT_EQ(ClearSmtpPassword(kHost, user), SecretResult::Done);
    EXPECT_EQ(SecretsStored(user), (std::set<std::string>{"msmtp", "other program", "schema and more"}));
    EXPECT_EQ(ClearSmtpPassword(kHost, user), SecretResult::NotFound);
    EXPECT_EQ(SecretsStored(user), (std::set<std::string>{"msmtp", "other program", "schema and more"}));

    // An entry stored before the program marked its own (the three attributes, and its label) is its own:
    // as stored, and as the keyring shows it once it has read it back from its file (at its start, or
    // whenever the file's time changes), with the generic schema.
    const std::string earlier = "earlier@example.org";
    for (const char* schema : {"", " xdg:schema org.freedesktop.Secret.Generic"}) {
        SecretTool("store --label='SMTP password for " + earlier + " at " + kHost + "' " + Account(earlier) + schema,
                   "earlier");
        EXPECT_EQ(ClearSmtpPassword(kHost, earlier), SecretResult::Done) << schema;
        EXPECT_EQ(SecretsStored(earlier), std::set<std::string>{}) << schema;
    }
}

// A locked keyring whose prompt cannot be shown is said to be locked, not to hold nothing; nothing
// in it changes. (Its own ctest entry: the keyring stays locked.)
TEST(SecretStoreLocked, ALockedKeyringIsReportedAsLocked)
{
    SecretTool("store --label=msmtp " + Account(), "msmtp");
    ASSERT_EQ(StoreSmtpPassword(kHost, kUser, "quillo"), SecretResult::Done);
    ASSERT_TRUE(quillo::test::LockTestKeyring());

    SecretText password("untouched");
    EXPECT_EQ(LookupSmtpPassword(kHost, kUser, password), SecretResult::Locked);
    EXPECT_EQ(password, "untouched");
    EXPECT_EQ(ClearSmtpPassword(kHost, kUser), SecretResult::Locked);
    EXPECT_EQ(StoreSmtpPassword(kHost, kUser, "new"), SecretResult::Locked);
    EXPECT_EQ(LookupSmtpPassword(kHost, "nobody@example.org", password), SecretResult::NotFound);
    // Both entries are still there.
    const std::string listed = SecretTool("search --all " + Account());
    EXPECT_NE(listed.find("label = msmtp"), std::string::npos) << listed;
    EXPECT_NE(listed.find("label = SMTP password for me@example.org at smtp.example.org"), std::string::npos) << listed;
}

}  // namespace
