#pragma once
// One line of plain English about a failed session that a person can act on: the window and
// the command-line sender show it beside their own report.
#include "smtp/session_failure.h"

#include <string>

// Empty when there is nothing better to say than the server's reply itself.
std::string ExplainFailure(const SessionFailure& failure);

// The wait that ran out, in words: "no reply within 60 s", "the reply did not end within 300 s",
// "the server took nothing for 60 s"; empty for none.
std::string WaitText(const WaitLimit& wait);
