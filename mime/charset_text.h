#pragma once
// Text that came in a named charset, made UTF-8. Only what mail tools write for short texts is
// read: UTF-8 (and US-ASCII, taken as its subset) and ISO-8859-1; anything else is refused
// rather than guessed at.
#include <string>
#include <string_view>

// False when the charset is not one of those, or the bytes are not valid in it. The name is
// matched without regard to case; an RFC 2231 language suffix ("utf-8*en") is ignored.
bool ToUtf8(std::string_view charset, std::string_view bytes, std::string& out);
