// Programs started without waiting for them, and the verdict of one that is waited for.
#include "platform/spawn_detached.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SpawnDetached, ReportsWhetherTheProgramCouldBeStarted)
{
    EXPECT_TRUE(SpawnDetached({"true"}));
    EXPECT_FALSE(SpawnDetached({"quillo-no-such-program"}));
    EXPECT_FALSE(SpawnDetached({}));
}

TEST(SpawnDetached, WaitingTellsHowTheProgramEnded)
{
    struct Case {
        std::vector<std::string> argv;
        int waitMs;
        LaunchResult result;
    };
    const Case cases[] = {
        {{"true"}, 5000, LaunchResult::Succeeded},
        {{"sh", "-c", "exit 3"}, 5000, LaunchResult::Failed},  // xdg-open: nothing took the address
        {{"sh", "-c", "kill -9 $$"}, 5000, LaunchResult::Failed},
        {{"quillo-no-such-program"}, 5000, LaunchResult::NotStarted},
        {{}, 5000, LaunchResult::NotStarted},
        {{"sleep", "0.5"}, 50, LaunchResult::StillRunning},  // runs on, detached
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpawnDetachedAndWait(c.argv, c.waitMs), c.result) << (c.argv.empty() ? "" : c.argv.back());
}
