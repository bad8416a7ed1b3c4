#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// Without a Secret Service the store says so at once, and starts no bus of its own.
TEST(SecretStore, WithoutASessionBusItIsUnavailable)
{
    const auto runtime = std::filesystem::temp_directory_path();  // holds no "bus" socket
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    SecretText password("untouched");
    for (const char* address : {"", "unix:path=/nonexistent/quillo-bus"}) {
        SCOPED_TRACE(address);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        EXPECT_EQ(LookupSmtpPassword("h", "u", password), SecretResult::Unavailable);
        EXPECT_EQ(StoreSmtpPassword("h", "u", "p"), SecretResult::Unavailable);
        EXPECT_EQ(ClearSmtpPassword("h", "u"), SecretResult::Unavailable);
    }
    EXPECT_EQ(password, "untouched");
}
