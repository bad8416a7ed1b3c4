// Lines of recipients.txt with names: any line reads as a named recipient or as the bare line
// itself, and what the writer makes of a recipient reads back as that recipient. The Settings
// dialog's From field, read the same way, takes only what it can show again.
//
// Input: the whole input is one line; read as fields (0x1F between them), its first two are a
// name and an address for the writer.
#include "app/core/from_field.h"
#include "app/core/recipient_line.h"
#include "smtp/smtp_connection.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool SameRecipient(const RecipientLine& a, const RecipientLine& b)
{
    return a.name == b.name && a.address == b.address;
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// Writes the recipient; whatever is written reads back as it.
void CheckWritten(const RecipientLine& recipient)
{
    std::string line;
    if (!FormatRecipientLine(recipient, line))
        return;
    FUZZ_CHECK(!HasLineBreak(line));
    FUZZ_CHECK(SameRecipient(ParseRecipientLine(line), recipient));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), data ? size : 0);
    const RecipientLine read = ParseRecipientLine(line);
    if (read.address == line) {
        FUZZ_CHECK(read.name.empty());  // a bare line
    } else {
        // A named line: it ends in the address between angle brackets, blanks after it aside.
        FUZZ_CHECK(!read.address.empty());
        FUZZ_CHECK(read.address.find_first_of(" \t<>") == std::string::npos);
        const std::size_t end = line.find_last_not_of(" \t");
        FUZZ_CHECK(end != std::string::npos && line[end] == '>');
        FUZZ_CHECK(line.compare(end - read.address.size() - 1, read.address.size() + 1, "<" + read.address) == 0);
        // Its recipient can always be written again, unless the name holds what no line can.
        std::string again;
        FUZZ_CHECK(FormatRecipientLine(read, again) || HasLineBreak(read.name));
    }
    CheckWritten(read);

    // The same line typed in the Settings dialog's From field: taken, it is an envelope address
    // with an @ inside, and what the dialog then shows is taken as the same; refused, it says why.
    FromField from;
    std::string problem;
    if (ParseFromField(line, from, problem)) {
        FUZZ_CHECK(CSMTPConnection::IsEnvelopeAddress(from.address));
        FUZZ_CHECK(from.address.find('@') != std::string::npos);
        FromField shown;
        FUZZ_CHECK(ParseFromField(ShowFromField(from), shown, problem));
        FUZZ_CHECK(shown.address == from.address && shown.name == from.name);
    } else {
        FUZZ_CHECK(!problem.empty());
    }

    FuzzInput fields(data, size);
    const std::string name = fields.TakeField();
    CheckWritten({name, fields.TakeField()});
    return 0;
}
