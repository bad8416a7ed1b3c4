#pragma once
// UTF-8 checks for text that comes from files the user keeps (the recipient list).
#include <string_view>

// Whether text is well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
