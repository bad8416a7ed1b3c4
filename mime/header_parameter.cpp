#include "mime/header_parameter.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "mime/header_value.h"
#include "mime/header_word.h"
#include "mime/quoted_printable.h"

namespace {

// Encoded characters in one RFC 2231 section, so that " filename*NN*=" + section + ";" fits
// on a line of 78.
constexpr std::size_t kSectionLength = 60;
// Program text is UTF-8, whatever charset a part's content has.
constexpr char kNameCharset[] = "utf-8";

bool IsTokenCharacter(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// A token as it is, anything else as a quoted string with backslash and double quote escaped.
std::string ParameterValue(const std::string& value)
{
    bool token = !value.empty();
    for (const char c : value) token = token && IsTokenCharacter(c);
    return token ? value : QuotedString(value);
}

// The characters an RFC 2231 value may carry as they are.
bool IsAttributeCharacter(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
           (b != 0 && std::strchr("!#$&+-.^_`|~", c) != nullptr);
}

void AppendPercentEncoded(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        if (IsAttributeCharacter(c)) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += NibbleToHex(b >> 4);
            out += NibbleToHex(b & 0x0F);
        }
    }
}

// The value's sections, each at most kSectionLength encoded characters (the first counting its
// charset prefix) and each holding whole characters.
std::vector<std::string> ExtendedSections(const std::string& value)
{
    std::vector<std::string> sections{std::string(kNameCharset) + "''"};
    std::string piece;
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t length = CharacterLength(value, i, true);
        piece.clear();
        AppendPercentEncoded(piece, std::string_view(value).substr(i, length));
        if (sections.back().size() + piece.size() > kSectionLength) sections.emplace_back();
        sections.back() += piece;
        i += length;
    }
    return sections;
}

}  // namespace

std::string NameParameter(const std::string& name)
{
    if (!NeedsEncodedWords(name)) return "name=" + ParameterValue(name);
    return "name=\"" + EncodeWords(name, kNameCharset) + "\"";
}

std::string FileNameParameter(const std::string& name)
{
    if (!NeedsEncodedWords(name)) return "filename=" + ParameterValue(name);
    const std::vector<std::string> sections = ExtendedSections(name);
    if (sections.size() == 1) return "filename*=" + sections[0];
    std::string parameter;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) parameter += "; ";
        parameter += "filename*" + std::to_string(i) + "*=" + sections[i];
    }
    return parameter;
}
