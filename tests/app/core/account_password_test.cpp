/*
 * Points the session bus at a path that does not exist, so no Secret Service can be reached. It
 * then checks that a saved password falls back to a memory kept for the run, keyed by host and
 * user, and that remembering, forgetting and removing change that memory.
 */
#include "app/core/account_password.h"

#include <gtest/gtest.h>

#include <cstdlib>

// With no Secret Service to reach, a password given in the settings lasts for the run.
TEST(AccountPassword, WithoutASecretServiceAPasswordIsKeptForTheRunOnly)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillo-bus", 1);
    SecretText password;
    const auto found = [&](const char* host, const char* user) {
        // Only Done counts as found; any other result reads as absent.
        return FindAccountPassword(host, user, password) == SecretResult::Done;
    };
    EXPECT_FALSE(found("smtp.example.org", "me"));
    // The save reports Unavailable, yet the next line shows the password is still kept for the
    // run.
    EXPECT_EQ(SaveAccountPassword("smtp.example.org", "me", "typed"), SecretResult::Unavailable);
    ASSERT_TRUE(found("smtp.example.org", "me"));
    EXPECT_EQ(password, "typed");
    EXPECT_FALSE(found("smtp.example.org", "you"));
    EXPECT_FALSE(found("mail.example.org", "me"));

    // Remembering again replaces the earlier value for the same host and user.
    RememberPasswordForRun("smtp.example.org", "me", "asked");
    ASSERT_TRUE(found("smtp.example.org", "me"));
    EXPECT_EQ(password, "asked");
    ForgetPasswordForRun("smtp.example.org", "me");
    EXPECT_FALSE(found("smtp.example.org", "me"));
    RememberPasswordForRun("smtp.example.org", "me", "again");
    // Removal clears the run's memory as well, even though no store was reached.
    RemoveAccountPassword("smtp.example.org", "me");
    EXPECT_FALSE(found("smtp.example.org", "me"));
}
