#pragma once
// The server of the login tests: npm's smtp-server with STARTTLS on a certificate of the test's
// own, taking one user's password and nothing without a login.
#include "tests/support/node_smtp_server.h"
#include "tests/support/test_certificates.h"

namespace quillo::test {

inline NodeSmtpServer::Options LoginServerOptions(const TestCertificates& certificates, const std::string& user,
                                                  const std::string& password)
{
    NodeSmtpServer::Options options;
    options.tls = NodeSmtpServer::Tls::StartTls;
    options.certificate = certificates.Certificate("server");
    options.key = certificates.Key("server");
    options.user = user;
    options.password = password;
    options.authRequired = true;
    return options;
}

}  // namespace quillo::test
