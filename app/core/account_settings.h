#pragma once
// The settings file's account: the From address and the SMTP server as its first two words, read
// as the file has always been read, then one setting a line as "key value" with the key names
// msmtp users know. Lines the program does not know (other keys, comments) are kept as they are.
#include "smtp/session_options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Longest word the reader keeps of the From address and the server; the rest of a longer word is
// skipped. Far above any host name or e-mail address.
inline constexpr std::size_t kMaxSettingsWord = 1024;

// What the file sets beyond the two words; an unset value has its default.
struct AccountOptions {
    std::optional<int> port;                 // port: 1 to 65535; 25
    std::optional<bool> tls;                 // tls: on, off; off
    std::optional<bool> tlsStartTls;         // tls_starttls: on = STARTTLS, off = TLS from the start; on
    std::optional<std::string> trustFile;    // tls_trust_file: a PEM file of trusted certificates
    std::optional<std::string> fingerprint;  // tls_fingerprint: SHA-256 as colon-separated hex
    std::optional<AuthMechanism> auth;       // auth: off, on (the server's best), plain, login, cram-md5; off
    std::optional<std::string> user;         // user
    std::optional<std::string> fromFullName;  // from_full_name: the From header's display name (UTF-8)

    int Port() const;
    TransportSecurity Security() const;
    AuthMechanism Login() const;
    // Whether a send needs more than the plain conversation of old: TLS or a login.
    bool NeedsTlsOrLogin() const;

    // Changes that leave a key unset while its value stays the default, so that a file of two
    // words stays two words when nothing was changed.
    void SetPort(int value);
    void SetSecurity(TransportSecurity security);
    // The user name; a name turns the login on (keeping a mechanism already named), none turns it off.
    void SetUser(const std::string& name);
};

struct AccountSettings {
    std::string from;
    std::string server;
    std::string serverLineRest;  // what follows the server on its line (a comment), as it stands
    AccountOptions options;
    std::vector<std::string> keptLines;  // unknown keys, comments and blank lines, in file order
    std::string afterEnd;  // the Ctrl+Z that ends the text and all after it, as it stands
};

// A fault of one line of the settings: its number (the first line is 1) and what is wrong.
struct SettingsProblem {
    int line = 0;
    std::string text;
};

// Reads a settings text (a Ctrl+Z ends it, what follows is kept aside). A line with a bad value
// leaves its setting unset and adds a problem; reading goes on.
void ParseAccountSettings(std::string_view text, AccountSettings& settings, std::vector<SettingsProblem>& problems);

// The value of a kept line with this key (a setting of another program that the file may share,
// such as msmtp's passwordeval), read as the values of known keys are read; the last such line
// counts. False when no kept line has the key, or its quoted value is broken.
bool KeptSettingValue(const AccountSettings& settings, std::string_view key, std::string& value);

// Whether a kept line has this key, whatever its value.
bool HasKeptSetting(const AccountSettings& settings, std::string_view key);

// msmtp's key for a password written in the file, which Quillo never reads: it keeps passwords in
// the desktop's keyring (or takes them from a command).
inline constexpr const char* kPasswordKey = "password";

// The text to store: exactly "from server" and the rest of the server's line when no option is
// set and no line is kept; otherwise that line, a line end, and one line per option and per kept
// line, each with a line end; then what followed a Ctrl+Z.
std::string FormatAccountSettings(const AccountSettings& settings);

// A warning for a port used with the other kind of TLS than it usually has (465 with STARTTLS, 587
// with TLS from the start), naming the usual pairing; empty for any other pair.
std::string PortSecurityWarning(int port, TransportSecurity security);

// The session that sending through the account opens. A trust file named "~/..." is taken from
// the home folder.
SessionOptions ToSessionOptions(const AccountSettings& settings, const SecretText& password);
