/*
 * Turns the reply to EHLO into an EsmtpExtensions record. ParseEhloReply cuts the reply at CR LF,
 * drops the greeting line and hands each later "250-" or "250 " line, minus that prefix, to
 * ReadKeywordLine. ReadKeywordLine splits the line with Words, sets a flag for each known keyword,
 * and fills either the SIZE limit or, through AddMechanisms, the AUTH list.
 */
#include "smtp/esmtp_extensions.h"

#include "platform/text/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace {

// toupper gets an unsigned char value, so bytes above 0x7f are not passed as negative numbers.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

// A SASL mechanism name: upper-case letters, digits, "-" and "_", at most 20 of them (RFC 4422 3.1);
// lower case is taken too, as servers send it.
bool IsMechanismName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxMechanismLength)
        return false;
    // isalnum accepts lower-case letters too; AddMechanisms upper-cases the name afterwards.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// The words of a line, split at blanks.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        // Runs of blanks count as one separator, and leading or trailing blanks give no empty
        // words: "  LOGIN  PLAIN" gives LOGIN and PLAIN. Only the space character splits.
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

void AddMechanisms(EsmtpExtensions& out, const std::vector<std::string_view>& names)
{
    for (std::string_view name : names) {
        // The cap is checked before each name, so at most kMaxAuthMechanisms are kept and later
        // names are dropped.
        if (out.authMechanisms.size() >= kMaxAuthMechanisms)
            return;
        // OffersLogin compares without case, so "login" after "LOGIN" is not added twice.
        if (IsMechanismName(name) && !out.OffersLogin(name))
            out.authMechanisms.push_back(UpperCase(name));
    }
}

void ReadKeywordLine(std::string_view line, EsmtpExtensions& out)
{
    std::vector<std::string_view> words = Words(line);
    if (words.empty())
        return;
    std::string_view keyword = words.front();
    words.erase(words.begin());
    // Older servers write "AUTH=LOGIN PLAIN" for the same list.
    if (keyword.size() > 5 && EqualsIgnoringAsciiCase(keyword.substr(0, 5), "AUTH=")) {
        // The text after "AUTH=" becomes the first mechanism: "AUTH=LOGIN PLAIN" gives LOGIN and
        // PLAIN. A bare "AUTH=" is too short to match and is passed over as an unknown keyword.
        words.insert(words.begin(), keyword.substr(5));
        keyword = "AUTH";
    }
    // Keywords that are flags and nothing more.
    static constexpr std::pair<std::string_view, bool EsmtpExtensions::*> kFlags[] = {
        {"STARTTLS", &EsmtpExtensions::startTls},
        {"PIPELINING", &EsmtpExtensions::pipelining},
        {"8BITMIME", &EsmtpExtensions::eightBitMime},
        {"ENHANCEDSTATUSCODES", &EsmtpExtensions::enhancedStatusCodes},
        {"CHUNKING", &EsmtpExtensions::chunking},
    };
    for (const auto& [name, flag] : kFlags) {
        if (EqualsIgnoringAsciiCase(keyword, name)) {
            out.*flag = true;
            return;
        }
    }
    if (EqualsIgnoringAsciiCase(keyword, "AUTH")) {
        out.auth = true;
        AddMechanisms(out, words);
    } else if (EqualsIgnoringAsciiCase(keyword, "SIZE")) {
        out.size = true;
        std::uint64_t limit = 0;
        if (!words.empty()) {
            const std::string_view digits = words.front();
            // Missing digits, trailing text or a value too large for 64 bits all leave the limit
            // at 0: "SIZE 35882577" gives 35882577, and "SIZE 10M" gives 0.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), limit);
            if (error != std::errc() || end != digits.data() + digits.size())
                limit = 0;
        }
        out.sizeLimit = limit;
    }
}

}  // namespace

bool EsmtpExtensions::OffersLogin(std::string_view mechanism) const
{
    return std::any_of(authMechanisms.begin(), authMechanisms.end(),
                       [&](const std::string& listed) { return EqualsIgnoringAsciiCase(listed, mechanism); });
}

EsmtpExtensions ParseEhloReply(std::string_view reply)
{
    EsmtpExtensions out;
    bool first = true;
    while (!reply.empty()) {
        std::size_t end = reply.find("\r\n");
        const std::string_view line = reply.substr(0, end);
        reply.remove_prefix(end == std::string_view::npos ? reply.size() : end + 2);
        // "250-KEYWORD params" or "250 KEYWORD params": the code and its separator go.
        if (first) {
            // The first line is skipped whatever it says.
            first = false;
            continue;
        }
        if (line.size() > 4 && line.compare(0, 3, "250") == 0 && (line[3] == '-' || line[3] == ' '))
            ReadKeywordLine(line.substr(4), out);
    }
    return out;
}
