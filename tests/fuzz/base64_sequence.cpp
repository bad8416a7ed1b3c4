// One base64 codec through a sequence of encodings and decodings of any sizes, as one LOGIN
// exchange or one attachment after another uses it: every step must find its buffers large
// enough and clean, whatever the earlier steps left. Sizes cluster around the 4096-byte steps in
// which the buffers grow, where a buffer kept from an earlier step is most likely to be exactly
// as large as the new text.
//
// Input: steps of four bytes each (at most 12):
//   kind    bit 0: decode (else encode); bits 1-2: the mix of characters a decoded text holds
//   blocks  size = (blocks % 4) * 4096 + delta, at least 0
//   delta   a signed byte
//   seed    varies the content
#include "mime/base64_codec.h"
#include "support/base64_checks.h"
#include "support/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxSteps = 12;

// Characters a decoder meets: the alphabet alone, with padding, with characters it skips, and
// with anything at all (top-bit and invalid characters).
constexpr std::string_view kMixes[] = {
    fuzz::kBase64Alphabet,
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/==",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ \r\n\t",
    "QUJD=*-\xd1\xbd\x80\xff \r\n\x07\x0d\x0e\x1f!",
};

std::string Content(std::size_t size, std::string_view palette, std::uint8_t seed)
{
    std::string text(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : text) {
        state = state * 1103515245u + 12345u;
        c = palette[(state >> 16) % palette.size()];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    CBase64Codec codec;
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        const std::uint8_t kind = input.TakeByte();
        const int blocks = input.TakeByte() % 4;
        const int delta = static_cast<std::int8_t>(input.TakeByte());
        const std::uint8_t seed = input.TakeByte();
        const auto length = static_cast<std::size_t>(blocks * 4096 + delta < 0 ? 0 : blocks * 4096 + delta);
        if (kind & 1) {
            fuzz::CheckDecode(codec, Content(length, kMixes[(kind >> 1) & 3], seed));
        } else {
            std::string bytes(256, '\0');
            for (int i = 0; i < 256; ++i)
                bytes[i] = static_cast<char>(i);
            fuzz::CheckRoundTrip(codec, Content(length, bytes, seed));
        }
    }
    return 0;
}
