/*
 * Reads the gateway directory, a line-based text where each line that is not blank or a comment is
 * "gateway" followed by eight fields, each a word or a quoted text. ParseGatewayDirectory splits
 * lines, tokenizes each one and checks it with ParseEntry, collecting entries with unique ids and
 * problems with line numbers. LoadGatewayDirectory parses the shipped text first, then the user's
 * file. MergeGatewayEntries lets a user entry replace a shipped one with the same id in its place,
 * or adds it at the end. FindGatewayForAddress matches an address's domain against the entries'
 * templates.
 */
#include "app/core/gateway_directory.h"

#include "app/core/gateway_template.h"
#include "platform/regular_file.h"
#include "platform/text/ascii_text.h"
#include "platform/text/utf8_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

// A line longer than this many bytes, counted after a trailing CR is removed, becomes a problem
// without being tokenized.
constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kFieldCount = 9;  // "gateway" and the eight fields

// Words and "quoted texts" (with \" and \\ inside) up to a "#" that starts a word.
bool Tokenize(std::string_view line, std::vector<std::string>& tokens, std::string& error)
{
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        // "#" starts a comment only at the start of a word: in a#b it is part of the word, and
        // inside quotes it is plain text.
        if (line[i] == '#')
            break;
        std::string token;
        if (line[i] == '"') {
            bool closed = false;
            // The loop's ++i also steps past the closing quote, so afterwards i is the byte after
            // it. A backslash keeps the next byte whatever it is, so \x gives x. A backslash as
            // the line's last byte is kept literally, and the quote is then unclosed.
            for (++i; i < line.size() && !closed; ++i) {
                if (line[i] == '"')
                    closed = true;
                else if (line[i] == '\\' && i + 1 < line.size())
                    token += line[++i];
                else
                    token += line[i];
            }
            if (!closed) {
                error = "a quoted text has no closing quote";
                return false;
            }
            // So "a"b fails, while "a" b gives two tokens.
            if (i < line.size() && !IsBlank(line[i])) {
                error = "a closing quote must be followed by a blank";
                return false;
            }
        } else {
            while (i < line.size() && !IsBlank(line[i]))
                token += line[i++];
        }
        // An empty quoted text "" gives an empty token, which still counts as a field.
        tokens.push_back(std::move(token));
    }
    return true;
}

// Lower-case letters and digits, and "-", "." and "_" after the first.
bool ParseId(const std::string& id)
{
    const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    const auto allowed = [&](char c) { return alnum(c) || c == '-' || c == '.' || c == '_'; };
    // Example: "mail-2.sms" passes; "-sms", "SMS" and ids over 64 bytes fail.
    return !id.empty() && id.size() <= 64 && alnum(id.front()) && std::all_of(id.begin(), id.end(), allowed);
}

bool ParseCountry(const std::string& country)
{
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    // Example: "DE" and "-" pass; "de" and "DEU" fail.
    return country == "-" || (country.size() == 2 && std::all_of(country.begin(), country.end(), capital));
}

bool ParseNumberForm(const std::string& word, GatewayEntry& entry)
{
    if (word == "international" || word == "any") {
        entry.numberForm = word == "any" ? NumberForm::Any : NumberForm::International;
        return true;
    }
    // Example: "national:10" gives National with nationalDigits 10. "national:0" and "national:16"
    // fall outside the 1 to 15 range given to ParseDecimal.
    constexpr std::string_view national = "national:";
    entry.numberForm = NumberForm::National;
    return word.compare(0, national.size(), national) == 0 &&
           ParseDecimal(std::string_view(word).substr(national.size()), 1, 15, entry.nationalDigits);
}

bool ParseSubject(const std::string& word, SubjectUse& use)
{
    // The map is built once, on the first call; a word must match exactly, in lower case.
    static const std::map<std::string, SubjectUse> kWords = {
        {"unknown", SubjectUse::Unknown}, {"ignored", SubjectUse::Ignored},
        {"secret", SubjectUse::Secret},   {"message", SubjectUse::Message}};
    const auto found = kWords.find(word);
    if (found == kWords.end())
        return false;
    use = found->second;
    return true;
}

// "2025", "2024-12" or "2025-06-17", a real day.
bool ParseDate(std::string_view text, GatewayDate& date)
{
    // date is reset first, so a year alone, or a year and month, leaves the rest as a default
    // GatewayDate has it.
    date = {};
    if (!ParseDecimal(text.substr(0, 4), 1900, 9999, date.year))
        return false;
    if (text.size() == 4)
        return true;
    // A size of 5 or 6, such as "2025-", fails here; a size of 8 or 9 fails at the last check.
    if (text.size() < 7 || text[4] != '-' || !ParseDecimal(text.substr(5, 2), 1, 12, date.month))
        return false;
    if (text.size() == 7)
        return true;
    // Gregorian leap years: 2024 and 2000 are leap, 1900 and 2100 are not. So "2024-02-29" passes
    // and "2025-02-29" fails.
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The bool adds 1 to February's 28 days in a leap year.
    const int last = kDays[date.month - 1] + (date.month == 2 && leap);
    return text.size() == 10 && text[7] == '-' && ParseDecimal(text.substr(8, 2), 1, last, date.day);
}

bool ParseStatus(const std::string& word, GatewayEntry& entry)
{
    // retired is set before the word is checked, so any word but active marks the entry retired;
    // an entry whose parse fails is discarded anyway.
    entry.retired = word != "active";
    if (word == "active" || word == "retired")
        return true;
    constexpr std::string_view retired = "retired:";
    // Example: "retired:2024-12" marks the entry retired with retiredOn set to December 2024.
    return word.compare(0, retired.size(), retired) == 0 &&
           ParseDate(std::string_view(word).substr(retired.size()), entry.retiredOn);
}

// One entry from the fields of a line, or the first thing wrong with them.
bool ParseEntry(const std::vector<std::string>& fields, GatewayEntry& entry, std::string& error)
{
    // fields is never empty here, since ParseGatewayDirectory skips lines without tokens before
    // calling this.
    if (fields.front() != "gateway") {
        error = "a line starts with the word gateway";
        return false;
    }
    // The subtraction cannot underflow, as fields holds at least the first word.
    if (fields.size() != kFieldCount) {
        error = "a gateway line has eight fields after the word gateway (id, name, country, address, number, "
                "subject, status, note); this one has " + std::to_string(fields.size() - 1);
        return false;
    }
    // The fields are copied before they are checked so that the error messages can quote them.
    entry.id = fields[1];
    entry.name = fields[2];
    entry.country = fields[3];
    entry.addressTemplate = fields[4];
    entry.note = fields[8];
    AddressTemplate parsed;
    std::string templateError;
    // Checks run in field order and the first failure sets error. An address of "-" is accepted
    // without being parsed as a template.
    if (!ParseId(entry.id))
        error = "the id \"" + entry.id + "\" is not lower-case letters, digits, \"-\", \".\" and \"_\"";
    else if (entry.name.empty())
        error = "the name is empty";
    else if (!ParseCountry(entry.country))
        error = "the country \"" + entry.country + "\" is not a two-letter code in capitals or \"-\"";
    else if (entry.addressTemplate != "-" && !ParseAddressTemplate(entry.addressTemplate, parsed, templateError))
        error = "in the address \"" + entry.addressTemplate + "\": " + templateError;
    else if (!ParseNumberForm(fields[5], entry))
        error = "the number \"" + fields[5] + "\" is not national:<digits> (1 to 15), international or any";
    else if (!ParseSubject(fields[6], entry.subject))
        error = "the subject \"" + fields[6] + "\" is not unknown, ignored, secret or message";
    else if (!ParseStatus(fields[7], entry))
        error = "the status \"" + fields[7] + "\" is not active, retired, or retired: with a date "
                "(2025, 2025-06 or 2025-06-17)";
    // error is empty only when every check passed.
    return error.empty();
}

}  // namespace

ParsedGateways ParseGatewayDirectory(std::string_view text)
{
    ParsedGateways parsed;
    std::map<std::string, int> idLines;
    int number = 0;
    while (!text.empty()) {
        // find returns npos for a last line without a newline, and min turns that into the text's
        // size.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Removing end + 1 bytes drops the newline too. At the last line min keeps the removal
        // inside the text, so a text ending in a newline yields no extra empty line.
        text.remove_prefix(std::min(end + 1, text.size()));
        // number counts every line, blank and comment lines included, so problems name the line as
        // an editor shows it.
        ++number;
        // A CR before the LF is dropped so that Windows line ends read the same.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::string error;
        std::vector<std::string> fields;
        // The checks on the whole line come before tokenizing, so a comment line that is too long,
        // not UTF-8 or holding a control character is still reported.
        if (line.size() > kMaxLine)
            error = "the line is longer than " + std::to_string(kMaxLine) + " bytes";
        else if (!IsUtf8(line))
            error = "the line is not UTF-8 text";
        else if (std::any_of(line.begin(), line.end(), IsControlOtherThanTab))
            error = "the line holds a control character";
        else
            Tokenize(line, fields, error);
        GatewayEntry entry;
        // Tokenize reports failure through error, so its return value is not needed. fields may
        // hold tokens read before the fault, but error is tested first.
        if (error.empty() && fields.empty())
            continue;  // empty, or a comment
        if (error.empty() && ParseEntry(fields, entry, error)) {
            const auto [earlier, added] = idLines.emplace(entry.id, number);
            if (added) {
                parsed.entries.push_back(std::move(entry));
                continue;
            }
            error = "the id \"" + entry.id + "\" is already used on line " + std::to_string(earlier->second);
        }
        // Every line with an error lands here, whether the fault came from the line checks, the
        // tokenizer, ParseEntry or a repeated id.
        parsed.problems.push_back({number, error});
    }
    return parsed;
}

void MergeGatewayEntries(std::vector<GatewayEntry>& entries, const std::vector<GatewayEntry>& added)
{
    // places maps each id to its index; emplace keeps the first index if entries itself holds a
    // repeated id.
    std::map<std::string, std::size_t> places;
    for (std::size_t i = 0; i < entries.size(); ++i)
        places.emplace(entries[i].id, i);
    for (const GatewayEntry& entry : added) {
        // Inserting with entries.size() as the index finds or reserves the entry's place in one
        // lookup. A repeated id within added also replaces the earlier one, so the last wins.
        const auto [place, isNew] = places.emplace(entry.id, entries.size());
        if (isNew)
            entries.push_back(entry);
        else
            entries[place->second] = entry;
    }
}

GatewayDirectory LoadGatewayDirectory(std::string_view shipped, const std::string& userFile)
{
    GatewayDirectory directory;
    const auto take = [&directory](std::string_view text, const std::string& source) {
        ParsedGateways parsed = ParseGatewayDirectory(text);
        for (const GatewayLineProblem& problem : parsed.problems)
            directory.problems.push_back(source + ", line " + std::to_string(problem.line) + ": " + problem.message);
        MergeGatewayEntries(directory.entries, parsed.entries);
    };
    // The shipped text is read first, so the user file's entries replace shipped ones with the
    // same id rather than the reverse.
    take(shipped, "the shipped directory");

    std::string bytes;
    // errno tells why ReadRegularFile failed. ENOENT, a user file that does not exist, adds no
    // problem.
    if (ReadRegularFile(userFile, kMaxUserGatewayFile, bytes))
        take(bytes, userFile);
    else if (errno == EFBIG)
        directory.problems.push_back(userFile + " is larger than 1 MiB; it was not read.");
    else if (errno == EINVAL)
        directory.problems.push_back(userFile + " is not a regular file (a link, folder or device); it was not read.");
    else if (errno != ENOENT)
        directory.problems.push_back(userFile + " could not be read: " + std::strerror(errno) + ".");
    return directory;
}

const GatewayEntry* FindGatewayForAddress(const std::vector<GatewayEntry>& entries, std::string_view address)
{
    // rfind takes the last @, so the domain is whatever follows it.
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos)
        return nullptr;
    // The address's domain is lowered before comparing, while the template's domain is compared as
    // ParseAddressTemplate gives it.
    const std::string domain = LowerAscii(address.substr(at + 1));
    // The first entry, in order, whose template parses and has that domain is returned. The
    // pointer points into entries and is valid only while that vector is not changed.
    for (const GatewayEntry& entry : entries) {
        AddressTemplate parsed;
        std::string ignored;
        if (ParseAddressTemplate(entry.addressTemplate, parsed, ignored) && parsed.domain == domain)
            return &entry;
    }
    return nullptr;
}
