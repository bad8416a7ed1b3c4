#pragma once
// The value of a To, Cc or Bcc field from outside: mailboxes separated by commas, each a bare
// address or "Name <address>" (the name plain, quoted or in encoded words), with comments in
// parentheses and groups ("team: a@x, b@y;", "undisclosed-recipients:;") as RFC 5322 has them.
#include "mime/mail_address.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Appends the mailboxes of value to mailboxes, each a display name (decoded to UTF-8, white
// space collapsed; empty for a bare address) and an address. False with a one-line problem for an
// unclosed quote, comment or angle bracket, a mailbox with no address, an address with blanks or
// control characters, a name that cannot be decoded, or more than limit mailboxes in all.
bool ParseAddressList(std::string_view value, std::size_t limit, std::vector<CMailAddress>& mailboxes,
                      std::string& problem);
