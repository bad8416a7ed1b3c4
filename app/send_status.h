#pragma once
// The status line under the message while a send runs: what the conversation is doing now.
#include "smtp/session_failure.h"

#include <string>

// "Connecting to smtp.example.org…", "Securing the connection…", "Logging in…" or "Sending…" as
// the stage begins; empty for a stage that goes on under the text already shown.
std::string SendStatusText(SessionStage stage, const std::string& server);
