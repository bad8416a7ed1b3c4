#pragma once
// The From field of the Settings dialog: the account's address alone, or a name and the address
// as mail programs show them, "Jo Smith <me@example.org>". The settings file keeps the address as
// its first word and the name apart, in from_full_name.
#include <string>
#include <string_view>

struct FromField {
    std::string address;
    std::string name;  // empty: none
};

// The field as typed, blanks around it ignored: a bare address, or Name <address> (the name may
// be a quoted string, as in recipients.txt). An address is printable ASCII without blanks or
// angle brackets, with text on both sides of an @. False with the reason, one or two sentences
// for a person, for anything else, and for a name that is not UTF-8 or holds a control character
// (a tab aside).
bool ParseFromField(std::string_view text, FromField& from, std::string& problem);

// The field as the dialog shows it: the address, or Name <address> (quoted where it needs to be).
std::string ShowFromField(const FromField& from);
