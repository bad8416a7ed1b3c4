#pragma once
// Starting work in a process of its own that nobody waits for: the one way the program starts
// another (a link's handler, the user's text editor, any program named) without leaving a zombie
// and without lending it anything of its own, with the one byte by which the work tells how its
// start went.
#include <functional>

// What the detached process's standard error is: ours (its diagnostics reach our terminal or
// log), or /dev/null (its chatter is not ours to show).
enum class DetachedErrors { Ours, Silenced };

// Runs work in a detached process: a grandchild that init adopts (never our zombie), in a session
// of its own (closing the terminal we came from does not end it), with no signal blocked and every
// signal at its default action, standard input and output on /dev/null, standard error as errors
// says, and no other descriptor of ours: all are closed but the verdict's, which closes when a
// program is executed. work runs there and either executes a program (no byte comes: the pipe
// closes with the exec) or ends with ExitWithVerdict; should it return, the process ends without
// a verdict. Returns the read end of the verdict pipe (close-on-exec), to be read with
// AwaitVerdict and closed by the caller; -1 when no process could be made.
int StartDetached(const std::function<void()>& work, DetachedErrors errors);

// In the detached process, or in a child it forks before executing a program: writes the one byte
// of its verdict and ends the process with status. A starter that has stopped waiting for it is
// no matter.
[[noreturn]] void ExitWithVerdict(char verdict, int status = 0);

// The one byte a detached process writes to report how its start went, read from the pipe's end
// fd within waitMs milliseconds (-1: as long as it takes). Got: verdict holds it; TimedOut:
// nothing came in time; None: the pipe closed without a byte (or could not be read). fd stays
// open.
enum class VerdictWait { Got, TimedOut, None };
VerdictWait AwaitVerdict(int fd, int waitMs, char& verdict);
