// Base64 codec on any bytes: decoding takes whatever a server sends as a challenge, encoding takes
// whole attachments. Checks the codec against a reference decoder written from the alphabet's
// rules, the buffer invariants callers rely on (capacity above the request, zero-filled, so both
// buffers read as zero-terminated texts), and that encode then decode gives the input back.
#include "mime/base64_codec.h"
#include "support/base64_checks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    return 0;
}
