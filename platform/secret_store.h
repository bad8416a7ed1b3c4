#pragma once
// SMTP passwords in the desktop's Secret Service (libsecret), stored under the attributes msmtp
// uses, host (the server), service = "smtp" and user, so that a password stored by one program is
// found by the other, and by `secret-tool lookup host H service smtp user U`.
#include <string>

enum class SecretResult {
    Done,         // found, stored or removed
    NotFound,     // the service answered and holds no such password
    Unavailable,  // no Secret Service can be reached (no session bus, no keyring daemon, no libsecret)
                  // or it failed
};

SecretResult LookupSmtpPassword(const std::string& host, const std::string& user, std::string& password);
SecretResult StoreSmtpPassword(const std::string& host, const std::string& user, const std::string& password);
// Done when one was removed, NotFound when there was none.
SecretResult ClearSmtpPassword(const std::string& host, const std::string& user);
