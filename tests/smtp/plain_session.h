#pragma once
// Options for the sessions tests and benchmarks open on loopback without TLS.
#include "smtp/session_options.h"

#include <string>

namespace quillo::test {

// The HELO session of old: no TLS, no login.
inline SessionOptions PlainSession(int port, std::string host = "127.0.0.1")
{
    SessionOptions options;
    options.host = std::move(host);
    options.port = port;
    return options;
}

// options with a login sent as asked, whether the server lists it or not and without TLS: the
// session of the six-argument OpenSession with that mechanism.
inline SessionOptions WithLogin(SessionOptions options, AuthMechanism login, const char* user, const char* password)
{
    options.login = login;
    options.user = user != nullptr ? user : "";
    options.password = password;
    options.checkLogin = false;
    return options;
}

}  // namespace quillo::test
