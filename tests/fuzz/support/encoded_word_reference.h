#pragma once
// A reference reader for header text as RFC 2047 writes it: encoded words "=?charset?q?...?="
// separated by white space (which is no part of the text), or plain text.
#include <optional>
#include <string>
#include <string_view>

#include "support/qp_reference.h"

namespace fuzz {

// The "Q" text of one word: "_" a space, "=XX" one byte; only letters, digits and "!*+-/" may
// stand for themselves. Nothing when the text breaks these rules.
inline std::optional<std::string> QDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=') {
            if (i + 2 >= text.size() || QpHexValue(text[i + 1]) < 0 || QpHexValue(text[i + 2]) < 0)
                return std::nullopt;
            out += static_cast<char>(QpHexValue(text[i + 1]) * 16 + QpHexValue(text[i + 2]));
            i += 2;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
                   c == '*' || c == '+' || c == '-' || c == '/') {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Header text (unfolded) in the given charset: when it opens with an encoded word, it must be
// encoded words alone, each at most 75 characters, separated by single spaces; their bytes
// joined are the text. Otherwise the text is plain and stands for itself. Nothing when encoded
// words break the rules.
inline std::optional<std::string> DecodeHeaderText(std::string_view value, std::string_view charset)
{
    const std::string open = "=?" + std::string(charset) + "?q?";
    if (value.substr(0, open.size()) != open)
        return std::string(value);
    std::string out;
    for (std::size_t start = 0; start <= value.size();) {
        std::size_t end = value.find(' ', start);
        if (end == std::string_view::npos)
            end = value.size();
        const std::string_view word = value.substr(start, end - start);
        if (word.size() > 75 || word.size() < open.size() + 2 || word.substr(0, open.size()) != open ||
            word.substr(word.size() - 2) != "?=")
            return std::nullopt;
        const std::optional<std::string> bytes = QDecode(word.substr(open.size(), word.size() - open.size() - 2));
        if (!bytes)
            return std::nullopt;
        out += *bytes;
        start = end + 1;
    }
    return out;
}

}  // namespace fuzz
