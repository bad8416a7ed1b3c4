// Whole mails piped to quillo-send -t: any input is read or refused with one line, never more
// than the bounds allow; what is read holds addresses fit for the envelope, a subject on one
// line, a Message-ID that can go out again as it stands and text that is UTF-8.
//
// Input: the whole input is the piped mail.
#include "platform/text/utf8_text.h"
#include "send/piped_mail.h"
#include "support/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool IsEnvelopeFit(const std::string& address)
{
    if (address.empty())
        return false;
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == ' ' || c == '<' || c == '>' || c == '"')
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), data ? size : 0);
    PipedMail mail;
    std::string problem;
    if (!ReadPipedMail(input, mail, problem)) {
        FUZZ_CHECK(!problem.empty());
        FUZZ_CHECK(problem.find_first_of("\r\n") == std::string::npos);
        return 0;
    }
    std::size_t recipients = 0;
    for (const auto* list : {&mail.to, &mail.cc, &mail.bcc}) {
        for (const RecipientLine& r : *list) {
            FUZZ_CHECK(IsEnvelopeFit(r.address));
            FUZZ_CHECK(IsUtf8(r.name));
            FUZZ_CHECK(r.name.find_first_of("\r\n\t") == std::string::npos);
            ++recipients;
        }
    }
    FUZZ_CHECK(recipients <= kMaxPipedRecipients);
    if (mail.subject) {
        FUZZ_CHECK(IsUtf8(*mail.subject));
        FUZZ_CHECK(mail.subject->find_first_of("\r\n\t") == std::string::npos);
    }
    if (mail.messageId) {
        const std::string& id = *mail.messageId;
        FUZZ_CHECK(id.size() >= 5 && id.size() <= 986 && id.front() == '<' && id.back() == '>');
        for (std::size_t i = 1; i + 1 < id.size(); ++i)
            FUZZ_CHECK(id[i] > ' ' && id[i] < 0x7F && id[i] != '<' && id[i] != '>');
    }
    FUZZ_CHECK(IsUtf8(mail.text));
    FUZZ_CHECK(mail.text.size() <= input.size() * 3 + 3);  // decoding never grows text without bound
    return 0;
}
