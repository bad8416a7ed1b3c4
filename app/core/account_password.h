#pragma once
// The password of an account (server and user name): never in the settings file. It lives in the
// desktop's Secret Service; where there is none, or it holds no password for the account, the
// program asks for it and keeps the answer for the rest of the run only.
#include "platform/secret_store.h"

#include <string>

// The password kept for this run (Done), else the Secret Service's answer: Done with the password,
// NotFound, Locked or Unavailable.
SecretResult FindAccountPassword(const std::string& host, const std::string& user, SecretText& password);

// Keeps a password for the rest of this run (one typed when it was asked for), or forgets it (one
// the server refused, so that the next send asks again).
void RememberPasswordForRun(const std::string& host, const std::string& user, const SecretText& password);
void ForgetPasswordForRun(const std::string& host, const std::string& user);

// Removes the account's password from this run's memory and the program's own entry from the
// Secret Service; the service's answer (another program's entry for the account stays).
SecretResult RemoveAccountPassword(const std::string& host, const std::string& user);

// Stores a password given in the settings in the Secret Service and returns Done. Where none can
// be reached, or its keyring stays locked, the password is kept for this run instead, and the
// service's answer is returned.
SecretResult SaveAccountPassword(const std::string& host, const std::string& user, const SecretText& password);
