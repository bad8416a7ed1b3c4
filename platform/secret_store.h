#pragma once
// SMTP passwords in the desktop's Secret Service (libsecret), under the attributes msmtp uses,
// host (the server), service = "smtp" and user, so that a password stored by one program is found
// by the other, and by `secret-tool lookup host H service smtp user U`.
//
// The program's own entries carry its schema as well (xdg:schema = kQuilloSecretSchema), which
// tells them from entries other programs keep under the same attributes: those are read, never
// changed or removed.
#include "platform/secret_text.h"

#include <string>

inline constexpr const char* kQuilloSecretSchema = "org.example.quillo.SmtpPassword";

enum class SecretResult {
    Done,         // found, stored or removed
    NotFound,     // the service answered and holds no such password
    Locked,       // the password is in a locked keyring, and the prompt to unlock it was dismissed
                  // (or no prompt could be shown)
    Unavailable,  // no Secret Service can be reached (no session bus, no keyring daemon, no libsecret)
                  // or it failed
};

// The program's own entry for the account when it has one, else another program's.
SecretResult LookupSmtpPassword(const std::string& host, const std::string& user, SecretText& password);
// Stores (or replaces) the program's own entry; another program's entry for the account stays.
SecretResult StoreSmtpPassword(const std::string& host, const std::string& user, const SecretText& password);
// Removes the program's own entry for the account: Done when one was removed, NotFound when there
// was none (another program's entry, or one with attributes the program does not set, stays).
SecretResult ClearSmtpPassword(const std::string& host, const std::string& user);
