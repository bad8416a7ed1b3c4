#pragma once
// How quillo-send ends when a session fails: an exit status from sysexits.h, as msmtp's users
// know them, and one line for standard error that names the stage, the server's reply and what
// to do about it.
#include "smtp/session_failure.h"

#include <string>

struct FailureReport {
    int status = 0;    // EX_TEMPFAIL and so on
    std::string line;  // without the program's name and without a line end
};

// What the report needs to know of the session beside the failure.
struct FailureContext {
    std::string host;
    bool extended = false;  // EHLO rather than HELO
};

//   68 EX_NOHOST       the server's name cannot be found
//   69 EX_UNAVAILABLE  connection refused; a permanent (5xx) refusal
//   75 EX_TEMPFAIL     a temporary (4xx) refusal; no reply, a time-out (a TLS handshake's too),
//                      a dropped connection, an unreachable network, a name service that did
//                      not answer: the caller may try again later
//   76 EX_PROTOCOL     a reply that makes no sense at that point, or that came before it was
//                      asked for; a failed TLS handshake, TLS not started after STARTTLS;
//                      bytes injected before TLS
//   77 EX_NOPERM       the login refused (535, 534, 530 and other 5xx to AUTH); the server's
//                      certificate refused
//   78 EX_CONFIG       the settings do not fit the server (TLS mode, login method, a password
//                      that would go out unencrypted, an unreadable trust file)
FailureReport DescribeFailure(const SessionFailure& failure, const FailureContext& context);
