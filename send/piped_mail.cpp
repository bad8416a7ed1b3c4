/*
 * Reads a mail piped to -t. SplitHeader separates the header fields from the body, unfolding
 * continuation lines as it goes. ReadPipedMail then sorts the fields into recipients, subject and
 * Message-ID, and DecodeBody turns the body into UTF-8 text according to its Content-Type and
 * Content-Transfer-Encoding. To, Cc and Bcc share one budget of kMaxPipedRecipients, a second
 * Subject or Message-ID field is refused, and fields with other names are skipped.
 */
#include "send/piped_mail.h"

#include "mime/address_list.h"
#include "mime/base64_codec.h"
#include "mime/charset_text.h"
#include "mime/header_value.h"
#include "mime/header_word.h"
#include "mime/quoted_printable.h"
#include "platform/text/ascii_text.h"

namespace {

struct Field {
    std::string name;
    std::string value;  // unfolded: the line breaks before continuation lines are gone
};

// 8-bit bytes fail these tests whether char is signed or not.
bool IsFieldNameChar(char c)
{
    return c > 0x20 && c < 0x7F && c != ':';
}

// The length of the field name that starts line, when line is a field ("Name: value"); 0 if not.
std::size_t FieldNameLength(std::string_view line)
{
    std::size_t n = 0;
    while (n < line.size() && IsFieldNameChar(line[n]))
        ++n;
    // The name must be followed directly by ':'. In "Subject : x" the space stops the name at 7,
    // so the result is 0 and the line is not a field.
    return n > 0 && n < line.size() && line[n] == ':' ? n : 0;
}

// The next line of text without its line end (LF or CR LF); rest moves past it.
std::string_view TakeLine(std::string_view& rest)
{
    // Without an LF, the whole rest is the line and rest becomes empty.
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool SplitHeader(std::string_view input, std::vector<Field>& fields, std::string_view& body, std::string& problem)
{
    std::string_view rest = input;
    // Only at the very start of the input.
    if (rest.substr(0, 5) == "From ")
        TakeLine(rest);  // an mbox separator, not a field
    while (!rest.empty()) {
        std::string_view before = rest;
        std::string_view line = TakeLine(rest);
        // An empty line ends the header, and rest then starts the body.
        if (line.empty())
            break;
        // The continuation is joined with one space, so "Subject: a" followed by "\tb" gives the
        // value "a b".
        if (line.front() == ' ' || line.front() == '\t') {
            if (fields.empty()) {
                problem = "the header starts with a continuation line";
                return false;
            }
            fields.back().value += ' ';
            fields.back().value.append(TrimBlanks(line));
            continue;
        }
        const std::size_t nameLength = FieldNameLength(line);
        if (nameLength == 0) {
            // Putting the line back keeps the text of a mail whose header has no empty line after
            // it.
            rest = before;  // no field: the header has ended and this line starts the text
            break;
        }
        fields.push_back({std::string(line.substr(0, nameLength)), std::string(TrimBlanks(line.substr(nameLength + 1)))});
    }
    // The input as a whole is bounded by its reader; the header, up to its empty line, by this.
    if (static_cast<std::size_t>(rest.data() - input.data()) > kMaxPipedHeaderBytes + 2) {
        problem = "the header is longer than " + std::to_string(kMaxPipedHeaderBytes / 1024) + " KiB";
        return false;
    }
    body = rest;
    return true;
}

// A Content-Type value: its type in lower case and its charset parameter.
void ReadContentType(std::string_view value, std::string& type, std::string& charset)
{
    const std::size_t semicolon = value.find(';');
    type += LowerAscii(TrimBlanks(value.substr(0, semicolon)));
    std::string_view params = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
    while (!params.empty()) {
        const std::size_t end = params.find(';');
        std::string_view param = TrimBlanks(params.substr(0, end));
        params.remove_prefix(end == std::string_view::npos ? params.size() : end + 1);
        const std::size_t equals = param.find('=');
        if (equals == std::string_view::npos || !EqualsIgnoringAsciiCase(TrimBlanks(param.substr(0, equals)), "charset"))
            continue;
        std::string_view v = TrimBlanks(param.substr(equals + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        charset = std::string(v);
    }
}

bool DecodeBody(std::string_view body, const std::string& contentType, const std::string& encoding, std::string& text,
                std::string& problem)
{
    std::string type;
    // With no charset parameter the text is read as us-ascii.
    std::string charset = "us-ascii";
    ReadContentType(contentType, type, charset);
    // With no Content-Type at all, the type stays empty and counts as plain text.
    if (!type.empty() && type != "text/plain") {
        problem = "the message is " + ShownText(type) + "; -t reads plain text only";
        return false;
    }
    std::string bytes;
    const std::string cte = LowerAscii(TrimBlanks(encoding));
    // These encodings leave the bytes unchanged; only ToUtf8 checks them afterwards.
    if (cte.empty() || cte == "7bit" || cte == "8bit" || cte == "binary") {
        bytes = std::string(body);
    } else if (cte == "quoted-printable") {
        // Quoted-printable text is decoded without a failure case, whereas base64 must decode
        // strictly.
        bytes = QpDecode(body);
    } else if (cte == "base64") {
        if (!DecodeBase64Strictly(body, bytes)) {
            problem = "the message's base64 text is broken";
            return false;
        }
    } else {
        problem = "the message's transfer encoding " + QuotedText(cte) + " cannot be read";
        return false;
    }
    if (!ToUtf8(charset, bytes, text)) {
        problem = "the message's text is not valid " + ShownText(charset) + " (UTF-8, US-ASCII and ISO-8859-1 can be read)";
        return false;
    }
    return true;
}

// A Message-ID as it may go out again: "<left@right>", both parts there, printable ASCII without
// blanks or further angle brackets, short enough for the field to stand on one header line.
bool IsMessageId(std::string_view value)
{
    // 998 is the RFC 5322 line limit; minus the field name and ": ", this is the longest id that
    // fits on one line.
    constexpr std::size_t kMaxLength = 998 - std::string_view("Message-ID: ").size();
    if (value.size() < 5 || value.size() > kMaxLength || value.front() != '<' || value.back() != '>')
        return false;
    const std::string_view inside = value.substr(1, value.size() - 2);
    // The last '@' splits the id, and both sides must be non-empty, so "<@x>" and "<a@>" fail.
    const std::size_t at = inside.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == inside.size())
        return false;
    for (const char c : inside) {
        if (c <= ' ' || c >= 0x7F || c == '<' || c == '>')
            return false;
    }
    return true;
}

}  // namespace

bool ReadPipedMail(std::string_view input, PipedMail& mail, std::string& problem)
{
    // Reset first, so that nothing left in mail from earlier use survives.
    mail = PipedMail{};
    std::vector<Field> fields;
    std::string_view body;
    if (!SplitHeader(input, fields, body, problem))
        return false;
    std::string contentType;
    std::string encoding;
    std::size_t recipients = 0;
    for (const Field& field : fields) {
        // Names match regardless of ASCII case. Each To, Cc or Bcc field appends to its list, so
        // repeated fields add up.
        std::vector<RecipientLine>* list = EqualsIgnoringAsciiCase(field.name, "to")    ? &mail.to
                                           : EqualsIgnoringAsciiCase(field.name, "cc")  ? &mail.cc
                                           : EqualsIgnoringAsciiCase(field.name, "bcc") ? &mail.bcc
                                                                                        : nullptr;
        if (list != nullptr) {
            std::vector<CMailAddress> mailboxes;
            // Only what remains of the budget is passed on. With 30 addresses already read, a
            // following Cc field gets kMaxPipedRecipients minus 30.
            if (!ParseAddressList(field.value, kMaxPipedRecipients - recipients, mailboxes, problem)) {
                // The field's name is shown as it was written in the header.
                problem = "the " + field.name + " field: " + problem;
                return false;
            }
            for (CMailAddress& mailbox : mailboxes)
                list->push_back({std::move(mailbox.displayName), std::move(mailbox.address)});
            recipients += mailboxes.size();
        } else if (EqualsIgnoringAsciiCase(field.name, "subject")) {
            if (mail.subject) {
                problem = "the header has two Subject fields";
                return false;
            }
            std::string decoded;
            if (!DecodeEncodedWords(field.value, decoded, problem)) {
                problem = "the Subject field holds " + problem;
                return false;
            }
            mail.subject = OneLine(decoded);
        } else if (EqualsIgnoringAsciiCase(field.name, "message-id")) {
            if (mail.messageId) {
                problem = "the header has two Message-ID fields";
                return false;
            }
            const std::string_view id = TrimBlanks(field.value);
            if (!IsMessageId(id)) {
                problem = "the Message-ID field " + QuotedText(id, 60) + " is not one <id@domain>";
                return false;
            }
            mail.messageId = std::string(id);
        } else if (EqualsIgnoringAsciiCase(field.name, "content-type")) {
            // A later Content-Type or Content-Transfer-Encoding field overwrites an earlier one.
            contentType = field.value;
        } else if (EqualsIgnoringAsciiCase(field.name, "content-transfer-encoding")) {
            encoding = field.value;
        }
    }
    // The body is decoded only after every header field has passed, so header problems are
    // reported first.
    return DecodeBody(body, contentType, encoding, mail.text, problem);
}
