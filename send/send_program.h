#pragma once
// quillo-send from its arguments to its exit status: settings, message, recipients, password,
// then one session that sends one mail. Reads standard input; writes the message of --dry-run to
// standard output, and failures (one line each) and the --verbose conversation to standard error.
#include <string>
#include <vector>

// The arguments after the program's name; the result is the exit status (0 or one of sysexits.h).
int RunSendProgram(const std::vector<std::string>& arguments);
