#pragma once
// Starts a program without waiting for it and without leaving a zombie behind, in a detached
// process (StartDetached): it keeps nothing of ours, and its standard streams are /dev/null.
#include <string>
#include <vector>

// argv[0] is looked up on PATH. True once the program has been executed; false when it could not
// be found or started (nothing is reported beyond the result).
bool SpawnDetached(const std::vector<std::string>& argv);

// How a launch that was waited for ended.
enum class LaunchResult {
    NotStarted,    // the program could not be found or started
    Failed,        // it ended with a non-zero status (or a signal)
    Succeeded,     // it ended with status 0
    StillRunning,  // it had not ended when the wait was over: it runs on, detached
};

// Starts argv as SpawnDetached does and waits at most waitMs milliseconds for it to end. For
// programs that hand their work over and return (xdg-open), so their verdict can be told.
LaunchResult SpawnDetachedAndWait(const std::vector<std::string>& argv, int waitMs);
