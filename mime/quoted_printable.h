#pragma once
// Quoted-printable body encoding with soft line breaks.
#include <string>
#include <string_view>

// The hexadecimal digit of a value 0 to 15, upper case.
char NibbleToHex(unsigned value);

// Escapes "=", control bytes other than tab, CR and LF, and bytes from 0x7F up as "=XX", and a
// space or tab that ends a line or the text as "=20" / "=09"; then breaks long lines with "="
// CR LF, preferably before white space, never inside an escape, so no line ends in white space.
// A line that a soft break would start with "." gets it as "=2E", so no server strips it.
// The input is a stored text: CR LF line ends, periods at line starts already doubled.
std::string QpEncode(const std::string& text);

// Quoted-printable text from outside, decoded: "=XX" with upper or lower case hex, "=" at the end
// of a line joins it to the next, blanks at the end of a line are dropped; an "=" that starts
// neither is kept as it stands, as readers are advised to. Line ends (LF or CR LF) stay as they
// came.
std::string QpDecode(std::string_view text);
