#include "mime/mail_address.h"

#include <cstring>
#include <utility>

#include "mime/header_value.h"
#include "mime/header_word.h"

namespace {

// Letters, digits and the symbols an atom may hold (RFC 5322 3.2.3).
bool IsAtomCharacter(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
           (b != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

// Atoms separated by single spaces, which every reader takes as the name it is.
bool IsPlainPhrase(const std::string& name)
{
    bool afterSpace = true;  // the name may neither start nor end with a space
    for (const char c : name) {
        if (c == ' ') {
            if (afterSpace) return false;
            afterSpace = true;
        } else if (IsAtomCharacter(c)) {
            afterSpace = false;
        } else {
            return false;
        }
    }
    return !afterSpace;
}

}  // namespace

CMailAddress::CMailAddress(const char* text) : address(text ? text : "") {}

CMailAddress::CMailAddress(std::string text) : address(std::move(text)) {}

CMailAddress::CMailAddress(std::string name, std::string text)
    : displayName(std::move(name)), address(std::move(text))
{
}

std::string CMailAddress::Render(std::string_view charset) const
{
    if (displayName.empty()) return address;
    const std::string name = OneLineValue(displayName);
    std::string phrase;
    if (NeedsEncodedWords(name)) {
        phrase = EncodeWords(name, charset);
    } else if (IsPlainPhrase(name)) {
        phrase = name;
    } else {
        phrase = QuotedString(name);
    }
    return phrase + " <" + address + ">";
}
