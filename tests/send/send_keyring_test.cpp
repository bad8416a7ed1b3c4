// Runs under tests/support/with_keyring.sh: a Secret Service of its own, unlocked. quillo-send
// finds the account's password where the window and msmtp keep it, before any command.
#include "login_server.h"
#include "program_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_keyring.h"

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

// The settings of an account on server with a login, and passwordeval's line when one is given.
std::string Settings(const NodeSmtpServer& server, const TestCertificates& certificates, const std::string& more)
{
    return "me@example.org localhost\nport " + std::to_string(server.Port()) + "\ntls on\ntls_trust_file "
           + certificates.TrustFile() + "\nauth plain\nuser " + kUser + "\n" + more;
}

// quillo-send in folder, with the keyring of the session.
ProgramRun SendFrom(const TempFolder& folder)
{
    std::vector<std::string> environment;
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    return RunQuilloSend({{"-m", "from the keyring", "0170111@sms.example.net"}, "", environment, folder.Path()});
}

TEST(SendKeyring, PasswordFromTheKeyringComesFirst)
{
    TestCertificates certificates;
    NodeSmtpServer server(LoginServerOptions(certificates, kUser, kPassword));
    TempFolder folder("quillo-send-keyring");
    std::ofstream(folder.Path() / "quillo.cfg") << Settings(server, certificates, "passwordeval cat password.txt\n");
    const auto send = [&] { return SendFrom(folder); };

    // The keyring's password, although passwordeval would give another.
    std::ofstream(folder.Path() / "password.txt") << "not this one\n";
    ASSERT_TRUE(StoreWithSecretTool("localhost", kUser, kPassword));
    const ProgramRun fromKeyring = send();
    EXPECT_EQ(fromKeyring.status, 0) << fromKeyring.err;
    EXPECT_EQ(server.Logins().find("refused"), std::string::npos) << server.Logins();

    // A keyring that holds none for the account leaves it to passwordeval.
    ASSERT_EQ(std::system(("secret-tool clear host localhost service smtp user " + std::string(kUser)).c_str()), 0);
    std::ofstream(folder.Path() / "password.txt") << kPassword << "\n";
    const ProgramRun fromCommand = send();
    EXPECT_EQ(fromCommand.status, 0) << fromCommand.err;

    ASSERT_TRUE(server.WaitForMessages(2));
    for (const StoredMessage& message : server.Messages())
        EXPECT_EQ(message.user, kUser);
}

// A keyring that stays locked (no prompt can be shown here) is said to be locked, and may be
// unlocked later (75); where a password command is named, it stands in.
TEST(SendKeyringLocked, ALockedKeyringIsSaidSoUnlessACommandStandsIn)
{
    TestCertificates certificates;
    NodeSmtpServer server(LoginServerOptions(certificates, kUser, kPassword));
    TempFolder folder("quillo-send-keyring");
    ASSERT_TRUE(StoreWithSecretTool("localhost", kUser, kPassword));
    ASSERT_TRUE(LockTestKeyring());

    std::ofstream(folder.Path() / "quillo.cfg") << Settings(server, certificates, "");
    const ProgramRun locked = SendFrom(folder);
    EXPECT_EQ(locked.status, 75) << locked.err;
    EXPECT_EQ(locked.err, "quillo-send: the keyring that holds the password for me@example.org at localhost is locked: "
                          "unlock it, or name a command that prints the password in passwordeval or "
                          "QUILLO_PASSWORD_COMMAND\n");

    std::ofstream(folder.Path() / "quillo.cfg", std::ios::trunc)
        << Settings(server, certificates, "passwordeval echo '" + std::string(kPassword) + "'\n");
    const ProgramRun fromCommand = SendFrom(folder);
    EXPECT_EQ(fromCommand.status, 0) << fromCommand.err;
    ASSERT_TRUE(server.WaitForMessages(1));
}

}  // namespace
}  // namespace quillo::test
