// Base64 codec on any bytes: decoding takes whatever a server sends as a challenge, encoding takes
// whole attachments. Checks the codec against a reference decoder written from the alphabet's
// rules, the buffer invariants callers rely on (capacity above the request, zero-filled, so both
// buffers read as zero-terminated texts), and that encode then decode gives the input back. The
// strict mode, for a piped mail's body, decodes what it accepts as the codec does, and accepts
// what the codec writes.
#include "mime/base64_codec.h"
#include "support/base64_checks.h"
#include "support/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void CheckStrictMode(CBase64Codec& codec, std::string_view input)
{
    std::string strict;
    if (DecodeBase64Strictly(input, strict)) {
        codec.DecodeBuffer(input.data(), static_cast<std::uint32_t>(input.size()));
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(codec.GetPlainData()), codec.GetPlainLength())
                   == strict);
    }
    codec.EncodeBuffer(input.data(), static_cast<std::uint32_t>(input.size()));
    FUZZ_CHECK(DecodeBase64Strictly(std::string_view(codec.GetBase64Text(), codec.GetBase64Length()), strict));
    FUZZ_CHECK(strict == input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), data ? size : 0);
    // One codec for every step: its buffers are reused, so each step also checks that nothing
    // of the previous, possibly longer, contents shows through.
    CBase64Codec codec;
    fuzz::CheckDecode(codec, input);
    fuzz::CheckRoundTrip(codec, input);
    fuzz::CheckDecode(codec, input.substr(0, input.size() / 2));
    fuzz::CheckRoundTrip(codec, input.substr(input.size() / 3));
    CheckStrictMode(codec, input);
    return 0;
}
