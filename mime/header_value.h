#pragma once
// Header values on one line: a value may never add a header line or end the header early.
#include <string>
#include <string_view>

// Every run of CR and LF inside the value becomes one space.
std::string OneLineValue(const std::string& value);

// The text as a quoted string: in double quotes, with a backslash before "\" and '"'.
std::string QuotedString(std::string_view text);
