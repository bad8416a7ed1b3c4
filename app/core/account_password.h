#pragma once
// The password of an account (server and user name): never in the settings file. It lives in the
// desktop's Secret Service; where there is none, or it holds no password for the account, the
// program asks for it and keeps the answer for the rest of the run only.
#include <string>

// The password kept for this run, else the one in the Secret Service; false when neither has one.
bool FindAccountPassword(const std::string& host, const std::string& user, std::string& password);

// Keeps a password for the rest of this run (one typed when it was asked for), or forgets it (one
// the server refused, so that the next send asks again).
void RememberPasswordForRun(const std::string& host, const std::string& user, const std::string& password);
void ForgetPasswordForRun(const std::string& host, const std::string& user);

// Removes the account's password from the Secret Service and from this run's memory.
void RemoveAccountPassword(const std::string& host, const std::string& user);

// Stores a password given in the settings in the Secret Service and returns true. Where none can
// be reached the password is kept for this run instead, and the result is false.
bool SaveAccountPassword(const std::string& host, const std::string& user, const std::string& password);
