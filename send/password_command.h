#pragma once
// A password from a command the user names (QUILLO_PASSWORD_COMMAND, or passwordeval in the
// settings file, as msmtp's passwordeval): the first line the command prints.
#include <string>

// Runs command with /bin/sh -c, standard input from /dev/null and standard error passed through,
// and takes the first line of its output without its line end. False with a one-line problem
// when it cannot be started, ends with a failure or a signal, or prints no password.
bool RunPasswordCommand(const std::string& command, std::string& password, std::string& problem);
