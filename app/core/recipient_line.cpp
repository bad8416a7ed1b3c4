/*
 * Parses a recipients line into an optional name and an address, and formats one back. A line is
 * named only when it ends in "<address>" and IsNamedAddress accepts that address; otherwise the
 * whole untrimmed line is the address. A name written as one quoted string is unquoted on reading,
 * and FormatRecipientLine quotes it again through QuotedString when NeedsQuotes finds it would not
 * read back as it stands.
 */
#include "app/core/recipient_line.h"

#include "mime/header_value.h"
#include "platform/text/ascii_text.h"

#include <utility>

namespace {

bool IsNamedAddress(std::string_view address)
{
    if (address.empty())
        return false;
    for (const char c : address) {
        if (IsBlank(c) || IsAsciiControl(c) || c == '<' || c == '>')
            return false;
    }
    return true;
}

// The text of a quoted string that is the whole of text, or false when text is not one.
bool Unquote(std::string_view text, std::string& out)
{
    if (text.size() < 2 || text.front() != '"')
        return false;
    out.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"')
            return i + 1 == text.size();
        // A backslash makes the next character literal; a backslash at the very end leaves the
        // string unclosed, which is refused.
        if (text[i] == '\\' && ++i == text.size())
            return false;
        out += text[i];
    }
    return false;
}

bool NeedsQuotes(std::string_view name)
{
    // Called only with a non-empty name, so front and back have a character to read.
    return IsBlank(name.front()) || IsBlank(name.back()) || name.front() == '"' ||
           name.find_first_of("<>") != std::string_view::npos;
}

}  // namespace

RecipientLine ParseRecipientLine(std::string_view line)
{
    const std::string_view text = TrimBlanks(line);
    // rfind takes the last "<", so "a <b> <c@x>" gives the name "a <b>" and the address c@x.
    const std::size_t open = text.rfind('<');
    if (text.empty() || text.back() != '>' || open == std::string_view::npos)
        return {{}, std::string(line)};
    // Drops the "<" and the final ">"; "<>" leaves an empty address, which IsNamedAddress refuses.
    const std::string_view address = text.substr(open + 1, text.size() - open - 2);
    if (!IsNamedAddress(address))
        return {{}, std::string(line)};
    const std::string_view name = TrimBlanks(text.substr(0, open));
    RecipientLine recipient{{}, std::string(address)};
    // A name that is not exactly one quoted string is kept as written, quotes included: `"Jo" x`
    // stays `"Jo" x`.
    if (!Unquote(name, recipient.name))
        recipient.name = name;
    return recipient;
}

bool FormatRecipientLine(const RecipientLine& recipient, std::string& line)
{
    if (recipient.name.empty()) {
        // A bare address must also pass IsNamedAddress, so an address with blanks is refused here
        // even though parsing would read such a line.
        if (!IsNamedAddress(recipient.address))
            return false;
        line = recipient.address;
        return true;
    }
    // The explicit length 3 keeps the NUL in the set; a plain literal would end the view at it.
    const std::string_view lineBreaks("\r\n\0", 3);
    if (!IsNamedAddress(recipient.address) || recipient.name.find_first_of(lineBreaks) != std::string::npos)
        return false;
    std::string out = NeedsQuotes(recipient.name) ? QuotedString(recipient.name) : recipient.name;
    out += " <";
    out += recipient.address;
    out += '>';
    line = std::move(out);
    return true;
}
