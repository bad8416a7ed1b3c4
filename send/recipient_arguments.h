#pragma once
// The recipients named on quillo-send's command line, and the checks every recipient passes
// before a connection is opened.
#include "app/core/recipient_line.h"

#include <string>
#include <vector>

// Each argument, in order: "Name <address>" as it stands; else a name of the recipient book at
// bookPath (matched without regard to case); else an address, when it holds an "@". False with a
// one-line problem naming the first argument that is none of these.
bool ResolveRecipientArguments(const std::vector<std::string>& arguments, const std::string& bookPath,
                               std::vector<RecipientLine>& recipients, std::string& problem);

// Whether every recipient can be sent to as it stands: its address fit for the envelope (see
// CheckEnvelopeAddress) and its name UTF-8, as the mail labels it. False with a one-line problem
// for the first that is not.
bool CheckRecipients(const std::vector<RecipientLine>& recipients, std::string& problem);

// Whether an address can stand in the envelope: not empty, printable ASCII without blanks or
// angle brackets. False with a one-line problem otherwise (8-bit addresses need SMTPUTF8, which
// the client does not speak).
bool CheckEnvelopeAddress(const std::string& address, std::string& problem);
