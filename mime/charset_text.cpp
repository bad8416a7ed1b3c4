/*
 * Turns bytes in a named charset into UTF-8: UTF-8 and US-ASCII are checked as UTF-8 and copied,
 * Latin-1 bytes are widened, and any other name is refused.
 */
#include "mime/charset_text.h"

#include "mime/header_word.h"
#include "platform/text/ascii_text.h"
#include "platform/text/utf8_text.h"

#include <algorithm>

namespace {

bool IsNamed(std::string_view charset, std::initializer_list<std::string_view> names)
{
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        return EqualsIgnoringAsciiCase(charset, name);
    });
}

}  // namespace

bool ToUtf8(std::string_view charset, std::string_view bytes, std::string& out)
{
    // Drops an RFC 2231 language suffix, so "utf-8*en" becomes "utf-8"; a name without '*' stays
    // whole because find returns npos.
    charset = charset.substr(0, charset.find('*'));
    if (IsUtf8Charset(charset) || IsNamed(charset, {"us-ascii", "ascii"})) {
        if (!IsUtf8(bytes))
            return false;
        out.assign(bytes);
        return true;
    }
    if (IsNamed(charset, {"iso-8859-1", "iso8859-1", "latin1", "latin-1", "l1"})) {
        out.clear();
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                out += c;
            } else {
                // A Latin-1 byte is its own code point, written as two UTF-8 bytes: 0xE9 gives
                // 0xC3 0xA9.
                out += static_cast<char>(0xC0 | (b >> 6));
                out += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        return true;
    }
    return false;
}
