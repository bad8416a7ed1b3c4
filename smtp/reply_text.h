#pragma once
// Pieces of a server's reply as a report may show them.
#include <cstdint>
#include <string>
#include <string_view>

// The last line of a reply as the reader stores it (lines joined by CR LF).
std::string_view LastLineOf(std::string_view reply);
// The first line of text, printable ASCII only: every other byte shows as "?", and the line
// is cut at 512 characters. Server text is outside input and may hold anything.
std::string PrintableLine(std::string_view text);
// The enhanced status code (RFC 3463) a reply line carries after its code, "5.7.8", or empty.
// Its class must agree with the reply code's first digit.
std::string EnhancedStatusOf(std::string_view line, std::int32_t replyCode);
