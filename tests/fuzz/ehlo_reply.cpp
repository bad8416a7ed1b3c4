// The reader of a server's EHLO reply against any text. The extensions it finds must stay within
// their bounds (a limited list of well-formed, upper-case, distinct mechanism names), and one more
// line listing PIPELINING must add that and change nothing else.
//
// Input: the reply as the reply reader stores it (lines joined by CR LF).
#include "smtp/esmtp_extensions.h"
#include "support/fuzz_check.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const EsmtpExtensions found = ParseEhloReply(reply);

    FUZZ_CHECK(found.authMechanisms.size() <= kMaxAuthMechanisms);
    FUZZ_CHECK(found.auth || found.authMechanisms.empty());
    std::set<std::string> distinct;
    for (const std::string& name : found.authMechanisms) {
        FUZZ_CHECK(!name.empty() && name.size() <= kMaxMechanismLength);
        for (char c : name)
            FUZZ_CHECK(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))
                       || c == '-' || c == '_');
        FUZZ_CHECK(distinct.insert(name).second);
        FUZZ_CHECK(found.OffersLogin(name));
    }
    FUZZ_CHECK(found.sizeLimit == 0 || found.size);

    if (!reply.empty()) {
        const EsmtpExtensions more = ParseEhloReply(reply + "\r\n250 PIPELINING");
        FUZZ_CHECK(more.pipelining);
        FUZZ_CHECK(more.authMechanisms == found.authMechanisms);
        FUZZ_CHECK(more.startTls == found.startTls && more.auth == found.auth && more.size == found.size);
        FUZZ_CHECK(more.sizeLimit == found.sizeLimit && more.chunking == found.chunking);
    }
    return 0;
}
