// quillo-send: one short text through an e-mail-to-SMS gateway, from a script or a terminal.
#include "send/send_program.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A server that drops the connection must end in a report, not in SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    return RunSendProgram(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
