#pragma once
// What opening a session with an account takes beyond a host name: the port, how the
// connection is secured, which certificates are trusted, and the login. The settings of the
// program and of the command-line sender both turn into one of these.
#include "platform/last_error.h"
#include "platform/secret_text.h"

#include <cstdint>
#include <string>

// How the connection is secured. None is the plain TCP conversation of old.
enum class TransportSecurity {
    None,      // plain text throughout
    StartTls,  // plain greeting, EHLO, STARTTLS, handshake, EHLO again (RFC 3207)
    Tls,       // handshake first, then the greeting (RFC 8314, usually port 465)
};

// The login a session performs after EHLO. The first four names and values are the library's
// documented interface (the six-argument OpenSession); the others follow them.
enum AuthMechanism : std::int32_t {
    NoLogin = 0,      // no login: HELO, or EHLO when the session asks for extensions
    CramMd5 = 1,      // AUTH CRAM-MD5 (CSMTPConnection::AuthenticateCramMd5)
    Login = 2,        // AUTH LOGIN (AuthenticateLogin)
    LoginPlain = 3,   // AUTH LOGIN PLAIN, with plain-text prompts and answers (AuthenticateLoginPlain)
    ChooseLogin = 4,  // the first the server lists of PLAIN, LOGIN, CRAM-MD5
    AuthPlain = 5,    // AUTH PLAIN with the initial response (RFC 4616, RFC 4954; AuthenticatePlain)
};

struct SessionOptions {
    std::string host;
    int port = 25;
    std::string localAddress;  // empty: no bind
    TransportSecurity security = TransportSecurity::None;
    // A PEM file of trusted certificates used in place of the system's; empty: the system's.
    std::string trustFile;
    // The SHA-256 fingerprint of the one certificate to accept, as colon-separated hex
    // ("AB:CD:..."); when set, a certificate with this fingerprint is accepted whatever
    // signed it, and no other is.
    std::string fingerprint;
    AuthMechanism login = NoLogin;
    std::string user;
    SecretText password;
    // On: the login must be one the server lists, and a password (PLAIN, LOGIN) goes out only
    // inside TLS. Off: the login named is sent as asked, listed or not and without TLS, as the
    // six-argument OpenSession has always sent it.
    bool checkLogin = true;
    // Without TLS and a login: greet with EHLO, so the server's extensions (PIPELINING) serve the
    // send, and fall back to HELO where the server refuses EHLO for good (RFC 5321 3.2). Off: the
    // plain HELO session of old.
    bool extendedHello = false;
};
