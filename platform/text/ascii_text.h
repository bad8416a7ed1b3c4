#pragma once
// Small helpers for the ASCII parts of texts (names, keys, header fields); other bytes are left as
// they are.
#include <cstddef>
#include <string>
#include <string_view>

char LowerAscii(char c);
// The text with its ASCII capitals made small, as domains and header words compare.
std::string LowerAscii(std::string_view text);
// A space or a tab: the blanks that separate words on a line.
bool IsBlank(char c);
// A space, a tab, a CR or an LF: the white space of a header, line breaks and all.
bool IsBlankOrLineBreak(char c);
// A byte below 0x20, or DEL.
bool IsAsciiControl(char c);
// The same but a tab: what a text on one line (a name, a line of a file) may not hold.
bool IsControlOtherThanTab(char c);
// The value of a hexadecimal digit in either case, or -1 for any other character.
int HexDigitValue(char c);
// Equal when only the case of ASCII letters differs.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// A number written in decimal digits only (no sign, no blanks) from low to high.
bool ParseDecimal(std::string_view text, int low, int high, int& value);
// Without the spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view text);
// A piece of outside text fit to quote in a message: its first limit bytes, each byte that is not
// printable ASCII shown as "?".
std::string ShownText(std::string_view text, std::size_t limit = 40);
// The same between double quotes.
std::string QuotedText(std::string_view text, std::size_t limit = 40);
