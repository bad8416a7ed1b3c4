/*
 * Builds a recipient address for a gateway entry from a phone number and the user's account
 * values. MakeGatewayAddress parses the entry's address template and checks the number against the
 * entry's number form with NumberFor. It then joins the template's literal pieces, the cleaned
 * digits for {number} and the account values for the other fields, and appends "@" and the
 * template's domain. GatewayAccountFields walks the same template to list the account fields a
 * caller must supply. A failure comes back with an empty address and a sentence in error.
 */
#include "app/core/gateway_address.h"

#include "app/core/gateway_template.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxDigits = 15;            // the longest number a phone can have (E.164)
constexpr std::size_t kMinInternationalDigits = 7;  // country code and the shortest numbers

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An account value stands inside the address as it is: no "@", blank, bracket or control.
bool FitsAddress(const std::string& value)
{
    // An empty value is refused too. Bytes 0x20 and below cover space, tab and the other controls,
    // 0x7F is DEL, and each listed character would change how the address reads.
    return !value.empty() && std::none_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F || std::string_view("@<>()[]\\,;:\"").find(c) != std::string_view::npos;
    });
}

// For example 1 gives "1 digit" and 11 gives "11 digits".
std::string DigitsWord(std::size_t count) { return std::to_string(count) + (count == 1 ? " digit" : " digits"); }

// The digits the entry puts into its address, or an error.
GatewayAddress NumberFor(const GatewayEntry& entry, std::string_view raw)
{
    // A leading + survives cleaning; it is taken off here but remembered, since a national entry
    // refuses it. Example: "+49 (170) 123-45678" cleans to "+4917012345678", leaving 13 digits
    // with plus set.
    std::string digits = CleanPhoneNumber(raw);
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus)
        digits.erase(0, 1);
    if (digits.empty())
        return {{}, "Enter the phone number."};
    // Letters, or a + anywhere but first, end up here.
    if (!std::all_of(digits.begin(), digits.end(), IsDigit))
        return {{}, "A phone number holds only digits (spaces, dashes, dots and brackets are left out)."};
    switch (entry.numberForm) {
    case NumberForm::National:
        if (plus)
            return {{}, entry.name + " needs the national number of " + DigitsWord(entry.nationalDigits) +
                            ", without the country code."};
        if (digits.size() != static_cast<std::size_t>(entry.nationalDigits))
            return {{}, entry.name + " needs a number of " + DigitsWord(entry.nationalDigits) + "; this one has " +
                            std::to_string(digits.size()) + "."};
        break;
    case NumberForm::International:
        // digits cannot be empty here, since the check above returned for that case.
        if (digits.front() == '0')
            return {{}, entry.name + " needs the number in international form: the country code first, "
                                     "not 0 (for example 4917012345678)."};
        // The count must then be 7 to 15, so the 13 digits of the example above pass.
        if (digits.size() < kMinInternationalDigits || digits.size() > kMaxDigits)
            return {{}, entry.name + " needs the country code and number, 7 to 15 digits; this one has " +
                            std::to_string(digits.size()) + "."};
        break;
    case NumberForm::Any:
        // Any form takes a number with or without a country code, up to 15 digits; even a single
        // digit passes.
        if (digits.size() > kMaxDigits)
            return {{}, "A phone number has at most 15 digits; this one has " + std::to_string(digits.size()) + "."};
        break;
    }
    // The address field carries only the digits here; MakeGatewayAddress builds the full address
    // from them.
    return {digits, {}};
}

}  // namespace

std::string CleanPhoneNumber(std::string_view number)
{
    std::string cleaned;
    for (const char c : number) {
        if (std::string_view(" \t-.()[]").find(c) == std::string_view::npos)
            cleaned += c;
    }
    return cleaned;
}

std::vector<std::string> GatewayAccountFields(const GatewayEntry& entry)
{
    AddressTemplate parsed;
    std::string ignored;
    std::vector<std::string> fields;
    // A template that does not parse gives no fields rather than an error. The {number} field is
    // left out because it comes from the phone number argument.
    if (ParseAddressTemplate(entry.addressTemplate, parsed, ignored)) {
        for (const TemplatePiece& piece : parsed.local) {
            if (piece.field && piece.text != "number")
                fields.push_back(piece.text);
        }
    }
    return fields;
}

GatewayAddress MakeGatewayAddress(const GatewayEntry& entry, std::string_view number,
                                  const std::map<std::string, std::string>& fields)
{
    AddressTemplate parsed;
    std::string ignored;
    if (!ParseAddressTemplate(entry.addressTemplate, parsed, ignored))
        return {{}, "The directory has no address form for " + entry.name + "."};
    // The number is checked before any account field, so a bad number is reported even when fields
    // are also missing.
    const GatewayAddress digits = NumberFor(entry, number);
    if (!digits.error.empty())
        return digits;
    std::string address;
    for (const TemplatePiece& piece : parsed.local) {
        if (!piece.field) {
            address += piece.text;
        } else if (piece.text == "number") {
            address += digits.address;
        } else {
            // A field given with an empty value counts as missing. Pieces are checked in template
            // order, so the first missing or unfit field is the one named.
            const auto value = fields.find(piece.text);
            if (value == fields.end() || value->second.empty())
                return {{}, entry.name + " needs your account's " + piece.text + " in the address."};
            if (!FitsAddress(value->second))
                return {{}, "The " + piece.text + " cannot stand in an address: it holds a blank or one of @ < > ( ) [ ] \\ , ; : \"."};
            address += value->second;
        }
    }
    // Only the local part comes from pieces; the domain is appended as parsed.
    return {address + "@" + parsed.domain, {}};
}
