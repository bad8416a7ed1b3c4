#pragma once
// One line of plain English about a failed session that a person can act on: the window and
// the command-line sender show it beside their own report.
#include "smtp/session_options.h"

#include <string>

// Empty when there is nothing better to say than the server's reply itself.
std::string ExplainFailure(const SessionFailure& failure);
