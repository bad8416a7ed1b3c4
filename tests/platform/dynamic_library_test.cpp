// Libraries loaded by name, against a stand-in that lacks one of the functions looked up in it
// (tests/support/fake_wininet.c).
#include "platform/dynamic_library.h"
#include "platform/last_error.h"

#include <gtest/gtest.h>

TEST(DynamicLibrary, FailuresLeaveTheWindowsNumbers)
{
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LoadLibraryA("NO-SUCH-LIBRARY.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    HMODULE module = LoadLibraryA(FAKE_WININET_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "InternetAutodialHangup"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(nullptr));
}
