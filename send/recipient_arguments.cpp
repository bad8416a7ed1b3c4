/*
 * Turns quillo-send's recipient arguments into recipient lines and checks each one before anything
 * is sent. ResolveRecipientArguments tries each argument in turn as a line with a name, then as a
 * name in the recipient book, then as a bare address. The book is read only once, and only when
 * some argument has no name. CheckRecipients runs CheckEnvelopeAddress on every address and tests
 * every name for UTF-8, stopping at the first failure.
 */
#include "send/recipient_arguments.h"

#include "app/core/recipient_book.h"
#include "platform/text/ascii_text.h"
#include "platform/text/utf8_text.h"
#include "smtp/smtp_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

bool ResolveRecipientArguments(const std::vector<std::string>& arguments, const std::string& bookPath,
                               std::vector<RecipientLine>& recipients, std::string& problem)
{
    // Arguments that parse with a name never cause the book file to be opened.
    std::optional<std::vector<RecipientLine>> book;  // read at the first name
    int bookError = 0;
    for (const std::string& argument : arguments) {
        RecipientLine line = ParseRecipientLine(argument);
        if (!line.name.empty()) {
            recipients.push_back(std::move(line));
            continue;
        }
        if (!book) {
            book.emplace();
            // A failed read does not stop the run, since a bare address needs no book; errno is
            // kept at once, before later calls can change it, and is reported only if an argument
            // then stays unresolved.
            if (!ReadRecipientBook(bookPath, *book))
                bookError = errno;
        }
        // A book name wins over the address form: an argument that is both a book name and holds
        // an "@" takes the book's entry.
        if (const RecipientLine* entry = FindRecipientByName(*book, argument)) {
            recipients.push_back(*entry);
            continue;
        }
        if (argument.find('@') != std::string::npos) {
            // Whether this is a usable address is left to CheckRecipients.
            recipients.push_back({"", argument});
            continue;
        }
        // The first unresolved argument ends the run; recipients keeps the lines resolved before
        // it.
        problem = "unknown recipient " + QuotedText(argument, 60) + ": no such name in " + bookPath;
        if (bookError != 0)
            problem += " (" + std::string(std::strerror(bookError)) + ")";
        return false;
    }
    return true;
}

bool CheckRecipients(const std::vector<RecipientLine>& recipients, std::string& problem)
{
    for (const RecipientLine& recipient : recipients) {
        // CheckEnvelopeAddress has already written the problem.
        if (!CheckEnvelopeAddress(recipient.address, problem))
            return false;
        // A name in another encoding would go out labelled UTF-8 and reach the phone garbled.
        if (!IsUtf8(recipient.name)) {
            problem = "the name " + QuotedText(recipient.name, 60) + " of " + recipient.address
                      + " is not UTF-8 text (write names, and recipients.txt, in UTF-8)";
            return false;
        }
    }
    return true;
}

bool CheckEnvelopeAddress(const std::string& address, std::string& problem)
{
    if (address.empty()) {
        problem = "an empty address";
        return false;
    }
    if (CSMTPConnection::IsEnvelopeAddress(address))
        return true;
    // Any byte of 0x80 or above gets its own message, because such an address has a remedy
    // (SMTPUTF8) rather than being simply malformed.
    if (std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        problem = "the address " + QuotedText(address, 60) + " holds 8-bit characters, which the server would need SMTPUTF8 for";
    else
        problem = QuotedText(address, 60) + " is not an address";
    return false;
}
