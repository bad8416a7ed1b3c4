/*
 * Checks an address template and splits it into literal and {field} pieces before the one "@",
 * keeping the domain after it in lower case. The domain is checked first; then the local part is
 * walked from its front, each step removing what it consumed, until nothing is left. Any failure
 * returns at once with one message in error, and parsed may then hold the pieces read so far.
 */
#include "app/core/gateway_template.h"

#include "platform/text/ascii_text.h"

#include <algorithm>

namespace {

// Field names take lower case only, unlike literal text and the domain, which take both cases.
bool IsFieldChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool IsLocalChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._+-=").find(c) != std::string_view::npos;
}

bool IsDomainChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

bool ParseAddressTemplate(std::string_view text, AddressTemplate& parsed, std::string& error)
{
    // Cleared first, so a reused AddressTemplate keeps nothing from an earlier call.
    parsed = {};
    const std::size_t at = text.find('@');
    // Refuses both a missing "@" and a second one, so "a@b@c" fails here.
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) {
        error = "an address needs one \"@\"";
        return false;
    }
    const std::string_view domain = text.substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' ||
        !std::all_of(domain.begin(), domain.end(), IsDomainChar)) {
        error = "the domain after \"@\" must be letters, digits, dots and dashes";
        return false;
    }
    parsed.domain = LowerAscii(domain);

    int numbers = 0;
    std::string_view local = text.substr(0, at);
    while (!local.empty()) {
        if (local.front() == '{') {
            const std::size_t close = local.find('}');
            // Without a closing "}" the name is taken as empty, so "{number" with no brace fails
            // the check below.
            const std::string_view name = local.substr(1, close == std::string_view::npos ? 0 : close - 1);
            if (close == std::string_view::npos || name.empty() || !std::all_of(name.begin(), name.end(), IsFieldChar)) {
                error = "a field is a name of lower-case letters, digits and \"_\" between { and }";
                return false;
            }
            // Only field pieces are compared, so literal text that happens to read "number" does
            // not clash.
            for (const TemplatePiece& piece : parsed.local) {
                if (piece.field && piece.text == name) {
                    error = "the field {" + std::string(name) + "} appears twice";
                    return false;
                }
            }
            // Duplicates are refused above, so numbers is 0 or 1 at the final check.
            numbers += name == "number";
            parsed.local.push_back({true, std::string(name)});
            local.remove_prefix(close + 1);
        } else {
            // Up to the next "{" or the end; a stray "}" in literal text fails IsLocalChar below.
            const std::size_t end = std::min(local.find('{'), local.size());
            const std::string_view literal = local.substr(0, end);
            if (!std::all_of(literal.begin(), literal.end(), IsLocalChar)) {
                error = "text around the fields must be letters, digits and . _ + - =";
                return false;
            }
            parsed.local.push_back({false, std::string(literal)});
            local.remove_prefix(end);
        }
    }
    // "@x.example" leaves the loop with no pieces and fails here; "{user_id}.{number}@x.example"
    // gives field user_id, literal ".", field number and domain "x.example".
    if (numbers != 1) {
        error = "the part before \"@\" needs the field {number}";
        return false;
    }
    return true;
}
