#pragma once
// RFC 2047 encoded words ("=?utf-8?q?caf=C3=A9?=") in header text from outside, decoded to UTF-8.
#include <string>
#include <string_view>

// Decodes every well-formed encoded word of text; white space between two encoded words goes,
// text that only looks like one stays as it is. Text outside encoded words must be UTF-8.
// False, with a one-line problem, for an encoded word in a charset that is not read (see ToUtf8)
// or whose bytes are not valid in its charset, or 8-bit text that is not UTF-8.
bool DecodeEncodedWords(std::string_view text, std::string& out, std::string& problem);
