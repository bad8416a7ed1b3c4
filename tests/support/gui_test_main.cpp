// The main of the test programs that show windows. On a display (DISPLAY set, as with_display.sh
// sets it) the toolkit is started as the program starts it and every test runs inside it; without
// one the tests run as they are, and those that need the display skip themselves
// (REQUIRE_DISPLAY).
#include "platform/ui/win_app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    // Listing the tests (CTest's discovery) needs no display, whatever the environment names.
    if (display == nullptr || *display == '\0' || GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!AfxStartToolkit(argc, argv)) {
        std::fprintf(stderr, "cannot open the display %s\n", display);
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    AfxEndToolkit();
    return result;
}
