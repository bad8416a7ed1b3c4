// Runs under tests/support/with_keyring.sh: a Secret Service of its own, unlocked. quillo-send
// finds the account's password where the window and msmtp keep it, before any command.
#include "login_server.h"
#include "program_run.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace quillo::test {
namespace {

constexpr const char* kUser = "me@example.org";
constexpr const char* kPassword = "keyring password";

bool StoreWithSecretTool(const std::string& host, const std::string& user, const std::string& password)
{
    const std::string command = "printf '%s' '" + password + "' | secret-tool store --label=x host " + host
                                + " service smtp user " + user;
    return std::system(command.c_str()) == 0;
}

TEST(SendKeyring, PasswordFromTheKeyringComesFirst)
{
    TestCertificates certificates;
    NodeSmtpServer server(LoginServerOptions(certificates, kUser, kPassword));

    TempFolder folder("quillo-send-keyring");
    std::ofstream(folder.Path() / "quillo.cfg")
        << "me@example.org localhost\nport " << server.Port() << "\ntls on\ntls_trust_file " << certificates.TrustFile()
        << "\nauth plain\nuser " << kUser << "\npasswordeval echo not-this-one\n";
    ASSERT_TRUE(StoreWithSecretTool("localhost", kUser, kPassword));
    std::vector<std::string> environment;
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    const ProgramRun run = RunQuilloSend({{"-m", "from the keyring", "0170111@sms.example.net"}, "", environment, folder.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(server.Logins().find("refused"), std::string::npos) << server.Logins();
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.Messages().front().user, kUser);
}

}  // namespace
}  // namespace quillo::test
