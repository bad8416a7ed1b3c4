#pragma once
// One line of recipients.txt: a bare gateway address, used byte for byte as it stands (spaces
// and all), or a recipient with a name, `Name <address>`. The name may be written as a quoted
// string, "Smith, Jo" <address>, with \" and \\ inside; blanks around the name and after the
// closing bracket are not part of it.
#include <string>
#include <string_view>

struct RecipientLine {
    std::string name;     // empty for a bare address
    std::string address;  // what RCPT TO receives
};

// A line ending in <address> (blanks after it allowed) names its recipient, when the address
// is not empty and holds no blank, angle bracket or control character; any other line is a
// bare address, the whole line.
RecipientLine ParseRecipientLine(std::string_view line);

// The line for a recipient: the bare address when the name is empty, else `Name <address>`,
// the name quoted where it would not read back the same as it stands (blanks around it, a
// leading quote, angle brackets). False, leaving line alone, when the address is not one
// that a named line may hold (as above) or the name holds a line break or NUL.
bool FormatRecipientLine(const RecipientLine& recipient, std::string& line);
