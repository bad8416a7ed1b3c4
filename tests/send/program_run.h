#pragma once
// quillo-send run as a user runs it: a process of its own with arguments, standard input, an
// environment and a working folder, its standard output, standard error and exit status kept.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo::test {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit normally in time
    std::string out;
    std::string err;
};

struct ProgramCall {
    std::vector<std::string> arguments;  // after the program's name
    std::string input;                   // its standard input, closed after this
    std::vector<std::string> environment;  // NAME=VALUE besides PATH, HOME (the folder) and LANG
    std::filesystem::path folder;
    int timeLimit = 60;  // seconds; a run past it is killed
};

// Runs the built quillo-send, through launcher when one is given (a program's path and its
// arguments, such as setpriv's); one that runs past the call's time limit is killed.
ProgramRun RunQuilloSend(const ProgramCall& call, const std::vector<std::string>& launcher = {});

}  // namespace quillo::test
