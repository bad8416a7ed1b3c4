#pragma once
// The recipients named on quillo-send's command line, and the check every envelope address
// passes before a connection is opened.
#include "app/core/recipient_line.h"

#include <string>
#include <vector>

// Each argument, in order: "Name <address>" as it stands; else a name of the recipient book at
// bookPath (matched without regard to case); else an address, when it holds an "@". False with a
// one-line problem naming the first argument that is none of these.
bool ResolveRecipientArguments(const std::vector<std::string>& arguments, const std::string& bookPath,
                               std::vector<RecipientLine>& recipients, std::string& problem);

// Whether an address can stand in the envelope: not empty, printable ASCII without blanks or
// angle brackets. False with a one-line problem otherwise (8-bit addresses need SMTPUTF8, which
// the client does not speak).
bool CheckEnvelopeAddress(const std::string& address, std::string& problem);
