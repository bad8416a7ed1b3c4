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

// Which login the session performs after EHLO.
enum class LoginMethod {
    Off,      // no login
    Choose,   // the first the server lists of PLAIN, LOGIN, CRAM-MD5
    Plain,    // AUTH PLAIN with the initial response (RFC 4616, RFC 4954)
    Login,    // AUTH LOGIN
    CramMd5,  // AUTH CRAM-MD5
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
    LoginMethod login = LoginMethod::Off;
    std::string user;
    SecretText password;
    // Without TLS and a login: greet with EHLO, so the server's extensions (PIPELINING) serve the
    // send, and fall back to HELO where the server refuses EHLO for good (RFC 5321 3.2). Off: the
    // plain HELO session of old.
    bool extendedHello = false;
};
