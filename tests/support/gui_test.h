#pragma once
// What the tests that show windows share: the check that the toolkit runs on a display, letting it
// handle its events while a test waits, and the clipboard as another program sees it. Their main
// (gui_test_main.cpp) starts the toolkit when a display is there.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <wx/app.h>

// Skips the test where no display is there (run the program under with_display.sh).
#define REQUIRE_DISPLAY()                                                 \
    do {                                                                  \
        if (wxTheApp == nullptr || !wxTheApp->IsGUI())                    \
            GTEST_SKIP() << "needs a display (run under with_display.sh)"; \
    } while (0)

namespace quillo::test {

// Lets the toolkit handle its events until done() holds or about ten seconds have passed.
bool PumpUntil(const std::function<bool()>& done);

// The clipboard's text as another program (xclip) reads it while this one serves it.
std::string ReadClipboardWithXclip();

}  // namespace quillo::test
