#pragma once
// What the base64 codec promises, written from the alphabet's rules and the buffer contract, for
// the fuzz targets that check it: a reference decoder, the zero-filled tail, the capacity a
// reservation leaves, and the checks of one decoding and one encoding on a codec that may have
// been used before.
#include "mime/base64_codec.h"
#include "support/fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline bool Base64Skipped(unsigned char c) { return (c >= 7 && c <= 13) || c == ' '; }

// The text without the characters the decoder skips.
inline std::string Base64Kept(std::string_view text)
{
    std::string kept;
    for (char c : text)
        if (!Base64Skipped(static_cast<unsigned char>(c)))
            kept += c;
    return kept;
}

// The value a character decodes to, its top bit ignored: 0-63, 255 for "=", 254 for the rest.
inline unsigned char Base64Value(unsigned char c)
{
    c &= 0x7F;
    if (c == '=')
        return 255;
    const std::size_t at = kBase64Alphabet.find(static_cast<char>(c));
    return at == std::string_view::npos ? 254 : static_cast<unsigned char>(at);
}

// The bytes the codec writes for text, and where its plain length ends. A group writes three
// bytes at the plain length, which then grows by its data bytes: 3 less one for each "=" in the
// last two places of a whole group; k - 1 (less the same) for a short last group of k.
struct Base64Decoded {
    std::string written;       // every byte written, zero where a group wrote nothing
    std::size_t length = 0;    // the plain length
};

inline Base64Decoded ReferenceDecode(std::string_view text)
{
    const std::string chars = Base64Kept(text);
    Base64Decoded out;
    for (std::size_t at = 0; at < chars.size(); at += 4) {
        const std::size_t k = std::min<std::size_t>(4, chars.size() - at);
        unsigned v[4] = {0, 0, 0, 0};
        std::size_t data = k == 4 ? 3 : k - 1;
        for (std::size_t i = 0; i < k; ++i) {
            v[i] = Base64Value(static_cast<unsigned char>(chars[at + i]));
            // Padding is nothing in the last two places, and in a short group anywhere; in the
            // first two places of a whole group it keeps its marker's low bits.
            if (v[i] == 255 && (i >= 2 || k < 4)) {
                v[i] = 0;
                if (i >= 2)
                    --data;
            }
        }
        const unsigned char bytes[3] = {
            static_cast<unsigned char>((v[0] << 2) | ((v[1] >> 4) & 3)),
            static_cast<unsigned char>((v[1] << 4) | ((v[2] >> 2) & 15)),
            static_cast<unsigned char>((v[2] << 6) | (v[3] & 63)),
        };
        out.written.resize(std::max(out.written.size(), out.length + 3));
        std::memcpy(&out.written[out.length], bytes, 3);
        out.length += data;
    }
    return out;
}

inline bool AllZero(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// A reservation for size bytes keeps a buffer that is already larger than size (buffers never
// shrink) and otherwise grows it to the next multiple of 4096 strictly above size, so that the
// contents are always followed by at least one zero byte.
inline bool CapacityAfterReserve(std::uint32_t before, std::uint32_t after, std::size_t size)
{
    const std::size_t expected = before > size ? before : (size / 4096 + 1) * 4096;
    return after == expected;
}

inline void CheckDecode(CBase64Codec& codec, std::string_view text)
{
    const std::uint32_t plainBefore = codec.PlainCapacity(), base64Before = codec.Base64Capacity();
    codec.DecodeBuffer(text.data(), static_cast<std::uint32_t>(text.size()));

    const std::string kept = Base64Kept(text);
    FUZZ_CHECK(CapacityAfterReserve(base64Before, codec.Base64Capacity(), text.size()));
    FUZZ_CHECK(codec.GetBase64Length() == kept.size());
    FUZZ_CHECK(std::memcmp(codec.GetBase64Text(), kept.data(), kept.size()) == 0);
    FUZZ_CHECK(AllZero(codec.GetBase64Text() + kept.size(), codec.Base64Capacity() - kept.size()));

    const Base64Decoded expected = ReferenceDecode(text);
    FUZZ_CHECK(CapacityAfterReserve(plainBefore, codec.PlainCapacity(), text.size()));
    FUZZ_CHECK(codec.GetPlainLength() == expected.length);
    FUZZ_CHECK(std::memcmp(codec.GetPlainData(), expected.written.data(), expected.written.size()) == 0);
    FUZZ_CHECK(AllZero(codec.GetPlainData() + expected.written.size(),
                       codec.PlainCapacity() - expected.written.size()));
}

inline void CheckRoundTrip(CBase64Codec& codec, std::string_view bytes)
{
    const std::uint32_t plainBefore = codec.PlainCapacity(), base64Before = codec.Base64Capacity();
    codec.EncodeBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::size_t textLength = (bytes.size() + 2) / 3 * 4;
    FUZZ_CHECK(CapacityAfterReserve(plainBefore, codec.PlainCapacity(), bytes.size()));
    FUZZ_CHECK(CapacityAfterReserve(base64Before, codec.Base64Capacity(), 2 * bytes.size()));
    FUZZ_CHECK(codec.GetPlainLength() == bytes.size());
    FUZZ_CHECK(std::memcmp(codec.GetPlainData(), bytes.data(), bytes.size()) == 0);
    FUZZ_CHECK(codec.GetBase64Length() == textLength);
    const std::string text(codec.GetBase64Text(), textLength);
    FUZZ_CHECK(AllZero(codec.GetBase64Text() + textLength, codec.Base64Capacity() - textLength));

    // Alphabet characters, then at most two "=" that stand for the missing bytes.
    const std::size_t padding = (3 - bytes.size() % 3) % 3;
    FUZZ_CHECK(text.find_first_not_of(kBase64Alphabet) == (padding ? textLength - padding : std::string::npos));
    FUZZ_CHECK(text.find_last_not_of('=') == textLength - padding - 1 || textLength == 0);

    // A second codec decodes the text back to the bytes.
    CBase64Codec back;
    back.DecodeBuffer(text.data(), static_cast<std::uint32_t>(text.size()));
    FUZZ_CHECK(back.GetPlainLength() == bytes.size());
    FUZZ_CHECK(std::memcmp(back.GetPlainData(), bytes.data(), bytes.size()) == 0);
    FUZZ_CHECK(back.GetPlainData()[bytes.size()] == 0);
}

}  // namespace fuzz
