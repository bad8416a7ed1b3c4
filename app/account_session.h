#pragma once
// Talking to the server of the settings' account, for the Send command and the Settings dialog's
// Test: the password found or asked for, the session opened as the account asks, and a failure
// told in lines a person can act on.
#include "app/core/account_settings.h"

#include <string>

class CSMTPConnection;
class CWnd;
struct SendReport;

// The password the account's login takes: typed when it is not empty, else the one kept for the
// run or in the keyring, else asked for in a box owned by owner (and then kept for the run).
// An account without a login needs none. False when the person cancelled the question.
bool ObtainPassword(CWnd* owner, const AccountSettings& settings, const SecretText& typed, SecretText& password);

// Opens the session: the plain HELO conversation of old, on the account's port, when the account
// names neither TLS nor a login; otherwise EHLO, TLS and the login as the account says.
bool OpenAccountSession(CSMTPConnection& connection, const AccountSettings& settings, const SecretText& password);

// The lines below a failure's fixed text, each starting with a line end: the server's refusal (the
// last line of a 4xx or 5xx reply) and what to do about the failure, where there is something to
// say. Passwords never appear in them.
std::string FailureLines(const CSMTPConnection& connection);

// Whether the failure to open a session means that no server answered at all: no reply came (not
// even TLS bytes) and nothing the client checked (a certificate, the security) went wrong.
bool NoServerAnswered(const CSMTPConnection& connection);

// The Settings dialog's Test, on any thread, cancellable through the connection: opens a session
// for the account, logs in and closes it. The report tells what happened, under the caption
// "Test"; its text is empty when the test was cancelled.
SendReport PerformTest(CSMTPConnection& connection, const AccountSettings& settings, const SecretText& password);
