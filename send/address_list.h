#pragma once
// The value of a To, Cc or Bcc field from outside: mailboxes separated by commas, each a bare
// address or "Name <address>" (the name plain, quoted or in encoded words), with comments in
// parentheses and groups ("team: a@x, b@y;", "undisclosed-recipients:;") as RFC 5322 has them.
#include "app/core/recipient_line.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Appends the mailboxes of value to recipients. False with a one-line problem for an unclosed
// quote, comment or angle bracket, a mailbox with no address, an address with blanks or control
// characters, a name that cannot be decoded, or more than limit recipients in all.
bool ParseAddressList(std::string_view value, std::size_t limit, std::vector<RecipientLine>& recipients,
                      std::string& problem);
