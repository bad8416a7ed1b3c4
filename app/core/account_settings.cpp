/*
 * Parses and formats the settings text. The first two words are the sender and the server; the
 * rest of the server's line, and everything from the first Ctrl-Z on, are kept as they are. Each
 * later line is either a known key parsed into AccountOptions or kept verbatim in keptLines, so
 * FormatAccountSettings can write both back. Unset options stay unset; the accessors supply
 * defaults, and the setters avoid adding a key that only restates one.
 */
#include "app/core/account_settings.h"

#include "mime/header_value.h"
#include "platform/text/ascii_text.h"
#include "platform/text/utf8_text.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr char kCtrlZ = 0x1A;  // ends a text file, as the recipient list reads it too

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Takes the next word off text, skipping white space of any kind before it; empty when none is left.
std::string NextWord(std::string_view& text)
{
    // Any white space, line breaks included, is skipped, so the sender and the server may stand on
    // separate lines.
    std::size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start]))
        ++start;
    std::size_t end = start;
    while (end < text.size() && !IsWhiteSpace(text[end]))
        ++end;
    // A word longer than kMaxSettingsWord is cut to that length, but all of it leaves text, so the
    // next word starts after it.
    std::string word(text.substr(start, std::min(end - start, kMaxSettingsWord)));
    text.remove_prefix(end);
    return word;
}

// The methods by their names in the file, the first name of each being the one written.
constexpr std::pair<const char*, AuthMechanism> kLoginNames[] = {
    {"off", NoLogin},     {"on", ChooseLogin}, {"", ChooseLogin},
    {"plain", AuthPlain}, {"login", Login},    {"cram-md5", CramMd5},
};

bool ParseSwitch(std::string_view value, std::optional<bool>& out)
{
    // A key without a value switches it on.
    if (value.empty() || EqualsIgnoringAsciiCase(value, "on"))
        out = true;
    else if (EqualsIgnoringAsciiCase(value, "off"))
        out = false;
    else
        return false;
    return true;
}

bool ParsePort(std::string_view value, AccountOptions& o)
{
    int port = 0;
    // More than five characters is refused by length alone, so "000025" fails even though its
    // number is in range.
    if (value.size() > 5 || !ParseDecimal(value, 1, 65535, port))
        return false;
    o.port = port;
    return true;
}

bool ParseTls(std::string_view value, AccountOptions& o) { return ParseSwitch(value, o.tls); }
bool ParseStartTls(std::string_view value, AccountOptions& o) { return ParseSwitch(value, o.tlsStartTls); }

// An empty value unsets a text setting.
void SetText(std::string_view value, std::optional<std::string>& out)
{
    if (value.empty())
        out.reset();
    else
        out = std::string(value);
}

bool ParseTrustFile(std::string_view value, AccountOptions& o)
{
    SetText(value, o.trustFile);
    return true;
}

bool ParseUser(std::string_view value, AccountOptions& o)
{
    SetText(value, o.user);
    return true;
}

bool ParseFromFullName(std::string_view value, AccountOptions& o)
{
    if (!IsUtf8(value))
        return false;
    SetText(value, o.fromFullName);
    return true;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool ParseFingerprint(std::string_view value, AccountOptions& o)
{
    if (value.empty()) {
        o.fingerprint.reset();
        return true;
    }
    constexpr std::size_t kPairs = 32;  // SHA-256
    // 32 pairs and 31 colons make 95 characters: indexes 2, 5, 8 and so on must be colons, the
    // rest hex digits.
    if (value.size() != kPairs * 3 - 1)
        return false;
    std::string normal(value);
    for (std::size_t i = 0; i < normal.size(); ++i) {
        char& c = normal[i];
        if (i % 3 == 2 ? c != ':' : !IsHexDigit(c))
            return false;
        // Lowercase hex is stored uppercase: "ab:0f:..." is kept as "AB:0F:...".
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 32);
    }
    o.fingerprint = normal;
    return true;
}

bool ParseAuth(std::string_view value, AccountOptions& o)
{
    // The match ignores ASCII case and includes the empty name, so "auth" with no value means
    // ChooseLogin, like "on".
    for (const auto& [name, method] : kLoginNames) {
        if (EqualsIgnoringAsciiCase(value, name)) {
            o.auth = method;
            return true;
        }
    }
    return false;
}

struct Key {
    const char* name;
    bool (*parse)(std::string_view value, AccountOptions& options);
    const char* expected;  // what a good value is, for the problem's text
};

constexpr Key kKeys[] = {
    {"port", ParsePort, "a number from 1 to 65535"},
    {"tls", ParseTls, "on or off"},
    {"tls_starttls", ParseStartTls, "on (STARTTLS) or off (TLS from the start)"},
    {"tls_trust_file", ParseTrustFile, "a file name"},
    {"tls_fingerprint", ParseFingerprint, "a SHA-256 fingerprint: 32 pairs of hex digits joined by colons"},
    {"auth", ParseAuth, "on, off, plain, login or cram-md5"},
    {"user", ParseUser, "a user name"},
    {"from_full_name", ParseFromFullName, "a name in UTF-8"},
};

// A value as shown in a problem: printable ASCII, cut short.
std::string Shown(std::string_view value)
{
    constexpr std::size_t kMaxShown = 40;
    return ShownText(value, kMaxShown) + (value.size() > kMaxShown ? "..." : "");
}

// The value after a key: the rest of the line without blanks around it, or a text in double
// quotes with \" and \\ inside. False for a quoted text that is not closed or is followed by more.
bool ParseValue(std::string_view rest, std::string& value)
{
    // Blanks are trimmed first, so only a quoted value can keep blanks at its edges: "a \"b\" \\"
    // in quotes gives a "b" \.
    rest = TrimBlanks(rest);
    if (rest.empty() || rest.front() != '"') {
        value = std::string(rest);
        return true;
    }
    value.clear();
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
            value += rest[++i];
        } else if (rest[i] == '"') {
            // The closing quote must end the value, so "x" y is refused.
            return i + 1 == rest.size();
        } else {
            value += rest[i];
        }
    }
    return false;
}

void ParseOptionLine(std::string_view line, int number, AccountSettings& settings, std::vector<SettingsProblem>& problems)
{
    std::string_view body = TrimBlanks(line);
    if (body.empty() || body.front() == '#') {
        settings.keptLines.emplace_back(line);
        return;
    }
    std::size_t keyEnd = 0;
    while (keyEnd < body.size() && !IsBlank(body[keyEnd]))
        ++keyEnd;
    std::string_view key = body.substr(0, keyEnd);
    const Key* known = nullptr;
    for (const Key& k : kKeys)
        if (key == k.name)
            known = &k;
    // A line with an unknown key is kept as it was, so it survives a save.
    if (!known) {
        settings.keptLines.emplace_back(line);
        return;
    }
    std::string value;
    if (!ParseValue(body.substr(keyEnd), value)) {
        // A bad value gives a problem and the line is neither applied nor kept, so a later save
        // drops it.
        problems.push_back({number, std::string(key) + ": the quoted value is not closed, or text follows it"});
        return;
    }
    if (!known->parse(value, settings.options))
        problems.push_back({number, std::string(key) + " must be " + known->expected + ", not \"" + Shown(value) + "\""});
}

bool NeedsQuotes(std::string_view value)
{
    // Unquoted, these would read back differently: ParseValue trims edge blanks, and a leading
    // quote starts a quoted text.
    return value.empty() || IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"';
}

// A value as written: as it is where it reads back the same, else quoted. Line breaks would end
// the line, so they are written as spaces.
std::string Written(std::string_view value)
{
    std::string plain;
    for (char c : value)
        plain += (c == '\r' || c == '\n') ? ' ' : c;
    return NeedsQuotes(plain) ? QuotedString(plain) : plain;
}

const char* LoginName(AuthMechanism method)
{
    // The first entry for a method wins, so ChooseLogin is written as "on", never as the empty
    // name.
    for (const auto& [name, m] : kLoginNames)
        if (m == method)
            return name;
    return "off";
}

std::string ExpandHome(const std::string& path)
{
    // Only a leading "~/" is expanded: with HOME "/home/a", "~/ca.pem" becomes "/home/a/ca.pem".
    // Without a usable HOME the path stays as written.
    if (path.rfind("~/", 0) != 0)
        return path;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + path.substr(1) : path;
}

// The last kept line with this key, rest set to what follows the key on it; null when none has it.
const std::string* LastKeptSetting(const AccountSettings& settings, std::string_view key, std::string_view& rest)
{
    for (auto line = settings.keptLines.rbegin(); line != settings.keptLines.rend(); ++line) {
        const std::string_view body = TrimBlanks(*line);
        // The key must be followed by a blank or the line's end, so "user" skips "user2 x";
        // searching from the back makes the last match win.
        if (body.substr(0, key.size()) != key || (body.size() > key.size() && !IsBlank(body[key.size()])))
            continue;
        rest = body.substr(key.size());
        return &*line;
    }
    return nullptr;
}

}  // namespace

int AccountOptions::Port() const
{
    return port.value_or(25);
}

TransportSecurity AccountOptions::Security() const
{
    // tls on with tls_starttls unset gives StartTls; tls unset gives None whatever tls_starttls
    // says.
    if (!tls.value_or(false))
        return TransportSecurity::None;
    return tlsStartTls.value_or(true) ? TransportSecurity::StartTls : TransportSecurity::Tls;
}

AuthMechanism AccountOptions::Login() const
{
    return auth.value_or(NoLogin);
}

bool AccountOptions::NeedsTlsOrLogin() const
{
    return Security() != TransportSecurity::None || Login() != NoLogin;
}

void AccountOptions::SetPort(int value)
{
    // An unset port stays unset when set to 25, the default; a port already present takes any
    // value.
    if (port || value != 25)
        port = value;
}

void AccountOptions::SetSecurity(TransportSecurity security)
{
    if (security == TransportSecurity::None) {
        if (tls)
            tls = false;
        return;
    }
    tls = true;
    // tls_starttls is touched only where it must differ from unset: Tls sets it off, and StartTls
    // rewrites it only when already present.
    if (security == TransportSecurity::Tls)
        tlsStartTls = false;
    else if (tlsStartTls)
        tlsStartTls = true;
}

void AccountOptions::SetUser(const std::string& name)
{
    if (name.empty()) {
        user.reset();
        if (auth)
            auth = NoLogin;
        return;
    }
    user = name;
    // A user on an account without a login turns the login on as ChooseLogin; a method already
    // chosen stays.
    if (Login() == NoLogin)
        auth = ChooseLogin;
}

void ParseAccountSettings(std::string_view text, AccountSettings& settings, std::vector<SettingsProblem>& problems)
{
    settings = AccountSettings{};
    // Everything from the first Ctrl-Z on, the Ctrl-Z included, goes unparsed into afterEnd, which
    // FormatAccountSettings writes back.
    const std::size_t end = text.find(kCtrlZ);
    if (end != std::string_view::npos)
        settings.afterEnd = text.substr(end);
    text = text.substr(0, end);
    const std::string_view whole = text;
    settings.from = NextWord(text);
    settings.server = NextWord(text);
    // Whatever follows the server on its line is no setting, as it never was; settings start on
    // the next line.
    std::size_t lineEnd = text.find('\n');
    std::string_view rest = text.substr(0, lineEnd);
    while (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    settings.serverLineRest = rest;
    if (lineEnd == std::string_view::npos)
        return;
    text.remove_prefix(lineEnd + 1);
    int number = 1 + static_cast<int>(std::count(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(text.size()), '\n'));
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ParseOptionLine(line, number++, settings, problems);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

bool KeptSettingValue(const AccountSettings& settings, std::string_view key, std::string& value)
{
    std::string_view rest;
    return LastKeptSetting(settings, key, rest) && ParseValue(rest, value);
}

bool HasKeptSetting(const AccountSettings& settings, std::string_view key)
{
    std::string_view rest;
    return LastKeptSetting(settings, key, rest) != nullptr;
}

std::string FormatAccountSettings(const AccountSettings& settings)
{
    const AccountOptions& o = settings.options;
    std::string lines;
    auto add = [&lines](const char* key, const std::string& value) { lines += std::string(key) + " " + value + "\n"; };
    // Only set options are written, in this fixed order, before the kept lines, so comments and
    // unknown keys move below them after a save.
    if (o.port)
        add("port", std::to_string(*o.port));
    if (o.tls)
        add("tls", *o.tls ? "on" : "off");
    if (o.tlsStartTls)
        add("tls_starttls", *o.tlsStartTls ? "on" : "off");
    if (o.trustFile)
        add("tls_trust_file", Written(*o.trustFile));
    if (o.fingerprint)
        add("tls_fingerprint", Written(*o.fingerprint));
    if (o.auth)
        add("auth", LoginName(*o.auth));
    if (o.user)
        add("user", Written(*o.user));
    if (o.fromFullName)
        add("from_full_name", Written(*o.fromFullName));
    for (const std::string& kept : settings.keptLines)
        lines += kept + "\n";
    // serverLineRest starts right after the server word, blanks included, so it is joined with no
    // separator.
    std::string text = settings.from + " " + settings.server + settings.serverLineRest;
    return (lines.empty() ? text : text + "\n" + lines) + settings.afterEnd;
}

std::string PortSecurityWarning(int port, TransportSecurity security)
{
    if (port == 465 && security == TransportSecurity::StartTls)
        return "Port 465 usually expects TLS from the start:\nchoose TLS, or port 587 for STARTTLS.";
    if (port == 587 && security == TransportSecurity::Tls)
        return "Port 587 usually expects STARTTLS:\nchoose STARTTLS, or port 465 for TLS.";
    return {};
}

SessionOptions ToSessionOptions(const AccountSettings& settings, const SecretText& password)
{
    const AccountOptions& o = settings.options;
    SessionOptions session;
    session.host = settings.server;
    session.port = o.Port();
    session.security = o.Security();
    // Defaults apply here: port 25, no security, no login, and empty text for an unset user, trust
    // file or fingerprint.
    session.trustFile = ExpandHome(o.trustFile.value_or(""));
    session.fingerprint = o.fingerprint.value_or("");
    session.login = o.Login();
    session.user = o.user.value_or("");
    session.password = password;
    return session;
}
