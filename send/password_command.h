#pragma once
// A password from a command the user names (QUILLO_PASSWORD_COMMAND, or passwordeval in the
// settings file, as msmtp's passwordeval): the first line the command prints.
#include <string>

// The command's time to print the password and end; then it is ended.
inline constexpr int kPasswordCommandSeconds = 30;

// Runs command with /bin/sh -c in a process group of its own, standard input from /dev/null and
// standard error passed through, and takes the first line of its output without its line end.
// Once the command has ended, the rest of its output is not waited for, and whatever it left
// running in its process group is ended, so that nothing it started holds this program's output
// open. False with a one-line problem when it cannot be started, ends with a failure or a
// signal, has not ended within kPasswordCommandSeconds (it is ended then), or prints no password,
// a first line that is too long, or one that holds a NUL byte (which would cut the password).
bool RunPasswordCommand(const std::string& command, std::string& password, std::string& problem);
