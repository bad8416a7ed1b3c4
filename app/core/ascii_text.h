#pragma once
// Small helpers for the ASCII parts of texts (names, keys, header fields); other bytes are left as
// they are.
#include <cstddef>
#include <string>
#include <string_view>

char LowerAscii(char c);
// A space or a tab: the blanks that separate words on a line.
bool IsBlank(char c);
// Equal when only the case of ASCII letters differs.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Without the spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view text);
// A piece of outside text fit to quote in a message: its first limit bytes, each byte that is not
// printable ASCII shown as "?".
std::string ShownText(std::string_view text, std::size_t limit = 40);
// The same between double quotes.
std::string QuotedText(std::string_view text, std::size_t limit = 40);
