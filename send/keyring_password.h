#pragma once
// The account's password in the desktop's keyring (the Secret Service), found under the
// attributes the window and msmtp store it with (host, service "smtp", user). libsecret, and GLib
// under it, are loaded only when a password is looked up: a send without a login starts without
// them, some milliseconds sooner, which counts for a program started once per message.
#include <string>

// False when the keyring holds no such password, or no keyring can be reached (no session bus,
// no daemon, no libsecret).
bool LookupKeyringPassword(const std::string& host, const std::string& user, std::string& password);
