#pragma once
// One mailbox: the bare address for the envelope and an optional display name for header lines.
#include <string>
#include <string_view>

class CMailAddress {
public:
    CMailAddress() = default;
    // Implicit, so a plain address text can stand where an address is expected.
    // The text is stored whole as the address, without parsing: "Name <a@b>" stays as it is.
    CMailAddress(const char* address);
    CMailAddress(std::string address);
    CMailAddress(std::string displayName, std::string address);

    // The header form. Without a display name, the address as it is. With one, the name and
    // "<address>": as it stands when it is words of plain letters and "!#$%&'*+-/=?^_`{|}~"
    // separated by single spaces; as a quoted string (with \" and \\) when it holds other
    // printable ASCII; as encoded words in charset when it holds anything a quoted string cannot
    // carry (8-bit or control bytes, "=?", a word too long for a line). Line breaks in the name
    // count as one space.
    std::string Render(std::string_view charset = "utf-8") const;

    std::string displayName;
    std::string address;
};
