#pragma once
// The two transfer encodings of mail text, decoded from outside input.
#include <string>
#include <string_view>

// Base64 with line breaks and blanks anywhere; false for any other character outside the
// alphabet, or padding that does not end the text.
bool DecodeBase64(std::string_view text, std::string& out);

// Quoted-printable (RFC 2045 6.7): "=XX" with upper or lower case hex, "=" at the end of a line
// joins it to the next, blanks at the end of a line are dropped; an "=" that starts neither is
// kept as it stands, as the RFC advises. Line ends stay as they came.
std::string DecodeQuotedPrintable(std::string_view text);
