#pragma once
// Address templates of the gateway directory: "{number}@domain", or a local part with other
// fields the account supplies ("{user_id}.{api_key}.{number}@mail2sms.example"). Exactly one
// {number}; field names are lower-case letters, digits and "_"; the domain after the one "@" is
// literal.
#include <string>
#include <string_view>
#include <vector>

struct TemplatePiece {
    bool field = false;  // a {field} (text is its name), else literal text
    std::string text;
};

struct AddressTemplate {
    std::vector<TemplatePiece> local;  // before the "@"
    std::string domain;                // after it, in lower case
};

// False with a message saying what is wrong.
bool ParseAddressTemplate(std::string_view text, AddressTemplate& parsed, std::string& error);
