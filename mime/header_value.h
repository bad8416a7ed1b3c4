#pragma once
// Header values on one line: a value may never add a header line or end the header early, and
// a text read from a header is shown on one line.
#include <string>
#include <string_view>

// Every run of CR and LF inside the value becomes one space.
std::string OneLineValue(const std::string& value);

// A text read from a header (a decoded Subject) on one line: each CR, LF and tab becomes a space,
// and the blanks at its ends go.
std::string OneLine(std::string_view text);

// The text as a quoted string: in double quotes, with a backslash before "\" and '"'.
std::string QuotedString(std::string_view text);
