#pragma once
// Throw-away certificates for TLS tests, made by tests/support/make_test_certs.sh into a folder
// of their own for the lifetime of this object: an authority to trust (TrustFile) and server
// certificates for localhost and 127.0.0.1 (and ::1), for another name, expired, and from an
// authority nobody trusts.
#include "tests/support/temp_folder.h"

#include <string>

namespace quillo::test {

class TestCertificates {
public:
    // Throws std::runtime_error when the script fails (no openssl command).
    TestCertificates();

    // "ca": the authority; "server", "other", "expired", "untrusted", "selfsigned": server
    // certificates.
    std::string Certificate(const std::string& name) const { return File(name + ".pem"); }
    std::string Key(const std::string& name) const { return File(name + ".key"); }
    // Its SHA-256 fingerprint, "AB:CD:...".
    std::string Fingerprint(const std::string& name) const;
    std::string TrustFile() const { return Certificate("ca"); }

    static std::string ScriptPath();

private:
    std::string File(const std::string& name) const { return (m_folder.Path() / name).string(); }

    TempFolder m_folder{"quillo-certs"};
};

}  // namespace quillo::test
