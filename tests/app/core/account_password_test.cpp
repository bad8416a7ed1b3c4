#include "app/core/account_password.h"

#include <gtest/gtest.h>

#include <cstdlib>

// With no Secret Service to reach, a password given in the settings lasts for the run.
TEST(AccountPassword, WithoutASecretServiceAPasswordIsKeptForTheRunOnly)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillo-bus", 1);
    std::string password;
    EXPECT_FALSE(FindAccountPassword("smtp.example.org", "me", password));
    EXPECT_FALSE(SaveAccountPassword("smtp.example.org", "me", "typed"));
    ASSERT_TRUE(FindAccountPassword("smtp.example.org", "me", password));
    EXPECT_EQ(password, "typed");
    EXPECT_FALSE(FindAccountPassword("smtp.example.org", "you", password));
    EXPECT_FALSE(FindAccountPassword("mail.example.org", "me", password));

    RememberPasswordForRun("smtp.example.org", "me", "asked");
    ASSERT_TRUE(FindAccountPassword("smtp.example.org", "me", password));
    EXPECT_EQ(password, "asked");
    ForgetPasswordForRun("smtp.example.org", "me");
    EXPECT_FALSE(FindAccountPassword("smtp.example.org", "me", password));
    RememberPasswordForRun("smtp.example.org", "me", "again");
    RemoveAccountPassword("smtp.example.org", "me");
    EXPECT_FALSE(FindAccountPassword("smtp.example.org", "me", password));
}
