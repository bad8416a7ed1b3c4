/*
 * Keeps the toolkit's event loop turning while a test waits, including while another program reads
 * the clipboard.
 */
#include "tests/support/gui_test.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace quillo::test {

bool PumpUntil(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Without a GUI app this only sleeps until done() holds or the deadline passes.
        if (wxTheApp != nullptr && wxTheApp->IsGUI())
            wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ReadClipboardWithXclip()
{
    std::string text;
    std::atomic<bool> finished = false;
    // xclip asks this process for the clipboard, which can be answered only while events are
    // handled. The read therefore runs on a thread while this thread pumps.
    std::thread reader([&] {
        if (std::FILE* pipe = popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
            char buffer[256];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                text.append(buffer, n);
            pclose(pipe);
        }
        finished = true;
    });
    PumpUntil([&] { return finished.load(); });
    // text is read only after join, so the thread's writes are complete.
    reader.join();
    return text;
}

}  // namespace quillo::test
