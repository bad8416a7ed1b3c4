// ComposeHeader with fuzzed values: sender, To and Cc addresses with display names, subject, mailer
// name, Reply-To, charset, extra header lines, the time and zone of the Date line, and the message's
// shape (MIME mode, a child part). The Message-ID is the message's own unless an extra line gives one. Whatever the values hold (CR, LF, NUL, control and 8-bit bytes,
// periods, "=?", long words), the header must consist of exactly the fields the message writes,
// in order, one per field and one per extra line, folded into lines of at most 998 characters
// that unfold to the field; it must end once with the empty line, and must be safe between DATA
// and the end of data: only CR LF line ends, no line starting with ".". The Subject and X-Mailer
// must be printable ASCII that a reference reader of encoded words turns back into the values.
#include "mime/mail_message.h"
#include "support/encoded_word_reference.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

CMailAddress TakeAddress(FuzzInput& in)
{
    std::string name = in.TakeField();
    return CMailAddress(std::move(name), in.TakeField());
}

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value on one line: every run of CR and LF one space.
std::string OneLine(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\r' && value[i] != '\n') {
            out += value[i];
            continue;
        }
        out += ' ';
        while (i + 1 < value.size() && (value[i + 1] == '\r' || value[i + 1] == '\n'))
            ++i;
    }
    return out;
}

// An extra line as it must stand in the header: on one line, without white space before its
// field name, and a leading period doubled, since the header goes between DATA and the end of
// data without dot-stuffing.
std::string ExpectedExtraLine(const std::string& line)
{
    std::string out = OneLine(line);
    out.erase(0, out.find_first_not_of(" \t"));
    if (!out.empty() && out[0] == '.')
        out.insert(0, 1, '.');
    return out;
}

// Whether an extra line, as it stands in the header, is a Message-ID field (any case, blanks
// before its colon allowed), which takes the place of the message's own.
bool NamesMessageId(const std::string& line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    std::string name = line.substr(0, colon);
    while (!name.empty() && IsBlank(name.back()))
        name.pop_back();
    for (char& c : name)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return name == "message-id";
}

std::string WithoutBlanks(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (!IsBlank(c))
            out += c;
    }
    return out;
}

// The charset a header names: the root's when it is a charset name (RFC 2978: 1 to 40 letters,
// digits and "!#$%&'+-^_`{}~"), "utf-8" in place of any other.
std::string NamedCharset(const std::string& charset)
{
    bool named = !charset.empty() && charset.size() <= 40;
    for (char c : charset)
        named = named && c != 0 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                    std::string_view("!#$%&'+-^_`{}~").find(c) != std::string_view::npos);
    return named ? charset : "utf-8";
}

bool IsPrintable(std::string_view text)
{
    for (char c : text) {
        if (!((c >= 0x20 && c < 0x7F) || c == '\t'))
            return false;
    }
    return true;
}

// A field's value as the reference reader takes it: printable, and the value when decoded.
void CheckText(std::string_view field, std::string_view name, const std::string& value, const std::string& charset)
{
    FUZZ_CHECK(StartsWith(field, name));
    const std::string_view text = field.substr(name.size());
    FUZZ_CHECK(IsPrintable(text));
    const std::optional<std::string> decoded = fuzz::DecodeHeaderText(text, NamedCharset(charset));
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(*decoded == OneLine(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t shape = in.TakeByte();
    const bool mimeMode = shape & 1;
    const bool withChild = shape & 2;
    const int toCount = (shape >> 2) & 3;
    const int ccCount = (shape >> 4) & 3;
    const bool withBcc = shape & 64;
    std::uint32_t moment = 0;
    for (int i = 0; i < 4; ++i)
        moment = moment << 8 | in.TakeByte();
    const int offsetMinutes = (in.TakeByte() - 128) * 11;  // within a day either way

    CMailMessage message;
    message.SetMimeMode(mimeMode);
    message.SetClock([moment, offsetMinutes] {
        LocalTime time;
        const std::time_t t = static_cast<std::time_t>(moment);
        gmtime_r(&t, &time.fields);
        time.utcOffsetMinutes = offsetMinutes;
        return time;
    });
    message.sender = TakeAddress(in);
    bool ccNamed = false;  // some Cc address renders to text, so the header needs a Cc line
    for (int i = 0; i < toCount; ++i)
        message.AppendRecipient(TakeAddress(in), KindTo);
    for (int i = 0; i < ccCount; ++i) {
        const CMailAddress cc = TakeAddress(in);
        ccNamed = ccNamed || !cc.Render().empty();
        message.AppendRecipient(cc, KindCc);
    }
    if (withBcc)
        message.AppendRecipient(TakeAddress(in), KindBcc);
    message.subject = in.TakeField();
    message.mailerName = in.TakeField();
    message.replyTo = TakeAddress(in);
    const std::string charset = in.TakeField();
    if (!charset.empty())
        message.RootPart().SetCharset(charset);
    message.SetMessageText(in.TakeField());
    if (withChild) {
        CMimePart child;
        child.AssignText("child");
        message.RootPart().AppendChild(child);
    }
    std::vector<std::string> extras;  // the lines the extra header lines must give, in order
    for (int i = 0; i < 8 && !in.Empty(); ++i) {
        const std::string line = in.TakeField();
        // A line of white space alone is no field and is left out.
        if (line.find_first_not_of(" \t\r\n") != std::string::npos)
            extras.push_back(ExpectedExtraLine(line));
        message.AddHeaderLine(line);
    }
    const std::size_t extraLines = extras.size();

    const std::string header = message.ComposeHeader();
    const bool container = message.RootPart().ChildCount() > 0;
    const bool plainPath = !container && !mimeMode;
    if (std::getenv("FUZZ_SHOW"))
        std::fwrite(header.data(), 1, header.size(), stderr);

    // Only CR LF ends a line.
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\r')
            FUZZ_CHECK(i + 1 < header.size() && header[i + 1] == '\n');
        if (header[i] == '\n')
            FUZZ_CHECK(i > 0 && header[i - 1] == '\r');
    }
    FUZZ_CHECK(header.size() >= 2 && header.compare(header.size() - 2, 2, "\r\n") == 0);

    // Lines within 998 characters. A line that continues a field opens with white space and
    // holds more than white space, unless a run too long for a line was broken before it.
    std::vector<std::string_view> physical;
    const std::string_view text(header);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        physical.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    std::vector<std::string> lines;  // the fields, each unfolded: continuation lines joined on
    for (std::size_t i = 0; i < physical.size(); ++i) {
        const std::string_view line = physical[i];
        FUZZ_CHECK(line.size() <= 998);
        if (!line.empty() && IsBlank(line[0])) {
            FUZZ_CHECK(!lines.empty() && !lines.back().empty());
            FUZZ_CHECK(line.find_first_not_of(" \t") != std::string_view::npos || physical[i - 1].size() == 998);
            lines.back() += line;
        } else {
            lines.emplace_back(line);
        }
    }

    // The header ends once with the empty line: in the text itself, or, on the single-part path
    // after extra lines, in the line end the transmitter sends before the body.
    const bool endsInText = !(plainPath && extraLines > 0);
    FUZZ_CHECK(!lines.empty());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        FUZZ_CHECK(!lines[i].empty());
    FUZZ_CHECK(lines.back().empty() == endsInText);
    if (endsInText)
        lines.pop_back();

    // The message's own lines, in order, then exactly one line per extra line.
    // Cc addresses that all render empty may or may not give a Cc line of bare commas.
    std::vector<std::string_view> own = {"From: ", "To: "};
    if (ccNamed || (ccCount > 0 && lines.size() > 2 && StartsWith(lines[2], "Cc: ")))
        own.push_back("Cc: ");
    own.insert(own.end(), {"Subject: ", "Date: "});
    const bool ownMessageId = std::none_of(extras.begin(), extras.end(), NamesMessageId);
    if (ownMessageId)
        own.push_back("Message-ID: <");
    own.insert(own.end(), {"X-Mailer: ", "MIME-Version: 1.0", "Content-Type: "});
    if (!container && message.RootPart().QpEncode())
        own.push_back("Content-Transfer-Encoding: quoted-printable");
    if (!message.replyTo.address.empty())
        own.push_back("Reply-To: ");
    FUZZ_CHECK(lines.size() == own.size() + extraLines);
    for (std::size_t i = 0; i < own.size(); ++i)
        FUZZ_CHECK(StartsWith(lines[i], own[i]));
    if (container) {
        const std::string boundary = "; boundary=\"" + message.RootPart().Boundary() + "\"";
        FUZZ_CHECK(lines[own.size() - 1 - !message.replyTo.address.empty()].find(boundary) != std::string_view::npos);
    }

    for (std::size_t i = 0; i < extraLines; ++i) {
        // Only in a field longer than a line, where 998 characters pass without a place to fold,
        // does a break add a space, at most one per line.
        const std::string& line = lines[own.size() + i];
        if (line != extras[i]) {
            FUZZ_CHECK(extras[i].size() > 998);
            FUZZ_CHECK(WithoutBlanks(line) == WithoutBlanks(extras[i]));
            FUZZ_CHECK(line.size() - extras[i].size() <= line.size() / 997);
        }
    }

    // Text that a reader shows goes out printable, and comes back as it was put in.
    const std::string rootCharset = message.RootPart().Charset();
    const std::size_t subjectAt = own[2] == "Cc: " ? 3 : 2;
    CheckText(lines[subjectAt], "Subject: ", message.subject, rootCharset);
    CheckText(lines[subjectAt + (ownMessageId ? 3 : 2)], "X-Mailer: ", message.mailerName, rootCharset);

    // The message's own Message-ID: "<left@right>", printable without blanks, the same each time.
    if (ownMessageId) {
        const std::string& line = lines[subjectAt + 2];
        FUZZ_CHECK(line == "Message-ID: " + message.MessageId());
        const std::string_view id = std::string_view(line).substr(12);
        FUZZ_CHECK(id.size() >= 5 && id.back() == '>' && id.find('@') != std::string_view::npos);
        FUZZ_CHECK(IsPrintable(id) && id.find_first_of(" \t") == std::string_view::npos);
    }

    // The header travels between DATA and the end of data without dot-stuffing: a line that
    // starts with a single "." would lose it to the server, and a line that is only "." ends
    // the data.
    for (std::string_view line : physical)
        FUZZ_CHECK(!StartsWith(line, ".") || StartsWith(line, ".."));
    return 0;
}
