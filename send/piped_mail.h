#pragma once
// A whole mail piped to quillo-send -t, as sendmail-style tools write it: the recipients of its
// To, Cc and Bcc fields, its Subject, its Message-ID and its plain text. Everything else in its
// header (From, Date, ...) is left out: the mail that goes out is Quillo's own.
#include "app/core/recipient_line.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bounds on what is read: the header up to its empty line, and the recipients in all its fields.
inline constexpr std::size_t kMaxPipedHeaderBytes = 64 * 1024;
inline constexpr std::size_t kMaxPipedRecipients = 1000;

struct PipedMail {
    std::vector<RecipientLine> to;
    std::vector<RecipientLine> cc;
    std::vector<RecipientLine> bcc;
    std::optional<std::string> subject;  // UTF-8 on one line; unset when there is no Subject field
    std::optional<std::string> messageId;  // "<left@right>", kept for the mail that goes out
    std::string text;                    // the body, decoded to UTF-8, line ends as they came
};

// Reads the header (folded lines joined, encoded words decoded) up to the empty line that ends it,
// or up to the first line that is no header field, and the body after it. A leading mbox "From "
// line is skipped. The body must be text/plain (or untyped) in UTF-8, US-ASCII or ISO-8859-1, in
// 7bit, 8bit, binary, quoted-printable or base64. False with a one-line problem otherwise, or for
// a header past the bounds, a field that cannot be read, two Subject or Message-ID fields, or a
// Message-ID that is not one "<left@right>" of printable ASCII.
bool ReadPipedMail(std::string_view input, PipedMail& mail, std::string& problem);
