/*
 * Checks the Settings dialog's From field and shows it again. ParseFromField splits the text with
 * ParseRecipientLine and tests the address, then the name, stopping at the first fault.
 * ShowFromField goes back through FormatRecipientLine.
 */
#include "app/core/from_field.h"

#include "app/core/recipient_line.h"
#include "platform/text/ascii_text.h"
#include "platform/text/utf8_text.h"
#include "smtp/smtp_connection.h"

#include <algorithm>

bool ParseFromField(std::string_view text, FromField& from, std::string& problem)
{
    text = TrimBlanks(text);
    RecipientLine line = ParseRecipientLine(text);
    const std::string& address = line.address;
    const bool eightBit = std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const std::size_t at = address.find('@');
    if (eightBit)
        problem = QuotedText(address, 60) + " holds 8-bit characters, which servers would need SMTPUTF8 for.";
    else if (line.name.empty() && std::any_of(address.begin(), address.end(), IsBlank))
        problem = QuotedText(address, 60) + " is not an address: it holds a space. A name goes before the address, "
                                            "which is put in angle brackets: Jo Smith <me@example.org>.";
    else if (!CSMTPConnection::IsEnvelopeAddress(address))
        problem = QuotedText(address, 60) + " is not an address.";
    else if (at == 0 || at == std::string::npos || address.back() == '@')
        problem = QuotedText(address, 60) + " is not an address: it needs an @ between the name and the domain, as in "
                                            "me@example.org.";
    else if (!IsUtf8(line.name))
        problem = "The name before the address is not UTF-8 text.";
    else if (std::any_of(line.name.begin(), line.name.end(), IsControlOtherThanTab))
        problem = "The name before the address holds a control character.";
    else {
        // from is written only on success; on failure it keeps what it held and problem holds the
        // reason.
        from = {std::move(line.address), std::move(line.name)};
        return true;
    }
    return false;
}

std::string ShowFromField(const FromField& from)
{
    std::string shown;
    // When FormatRecipientLine fails, the bare address is shown and the name is dropped.
    return FormatRecipientLine({from.name, from.address}, shown) ? shown : from.address;
}
