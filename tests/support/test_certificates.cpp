/*
 * Runs make_test_certs.sh in a child process to fill this object's own folder, then reads
 * fingerprints back from the per-name ".sha256" files it leaves there.
 */
#include "tests/support/test_certificates.h"

#include "tests/support/child_process.h"

#include <fstream>
#include <stdexcept>

namespace quillo::test {

std::string TestCertificates::ScriptPath() { return QUILLO_SOURCE_DIR "/tests/support/make_test_certs.sh"; }

TestCertificates::TestCertificates()
{
    ChildProcess script({"bash", ScriptPath(), m_folder.Path().string()});
    script.Stop(std::chrono::seconds(60));
    // Only untrusted.sha256 is checked as proof that the script finished.
    if (!std::ifstream(File("untrusted.sha256")))
        throw std::runtime_error("make_test_certs.sh made no certificates (is openssl installed?)");
}

std::string TestCertificates::Fingerprint(const std::string& name) const
{
    std::string text;
    // Only the first line is returned; a missing file leaves it empty.
    std::getline(std::ifstream(File(name + ".sha256")), text);
    return text;
}

}  // namespace quillo::test
