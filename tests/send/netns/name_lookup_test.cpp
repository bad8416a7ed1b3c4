// quillo-send when the server's name gives no address, in a network namespace of the test's own
// (tests/support/run_in_netns.sh) whose resolv.conf (tests/send/netns/resolv.conf) names one name
// server on the namespace's loopback, which this test plays: it answers every question with "no
// such name", except those about names under silent.test, which it leaves unanswered. Skipped
// when not run there.
#include "tests/send/program_run.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace quillo::test {
namespace {

class NameServer {
public:
    NameServer()
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        ::inet_pton(AF_INET, "127.0.0.53", &address.sin_addr);
        m_bound = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (m_bound)
            m_thread = std::thread([this] { Serve(); });
    }
    ~NameServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool Bound() const { return m_bound; }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd wait{m_socket, POLLIN, 0};
            if (::poll(&wait, 1, 20) < 1)
                continue;
            unsigned char query[512];
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length = ::recvfrom(m_socket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 12 || std::string(reinterpret_cast<char*>(query), static_cast<std::size_t>(length)).find("\x06silent") != std::string::npos)
                continue;
            // The question comes back with the answer bit and "no such name" (3); no records follow.
            query[2] = 0x81;
            query[3] = 0x83;
            for (int i = 6; i < 12; ++i)
                query[i] = 0;
            ::sendto(m_socket, query, static_cast<std::size_t>(length), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    int m_socket = -1;
    bool m_bound = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A name that does not exist is the settings' fault (68); a name service that does not answer
// may answer later (75). The thread's last error is the same 10022 for both.
TEST(NameLookup, ANameServiceThatDoesNotAnswerIsTemporaryAndAnUnknownNameIsNot)
{
    if (std::getenv("QUILLO_TEST_NETNS") == nullptr)
        GTEST_SKIP() << "needs the network namespace of run_in_netns.sh";
    NameServer server;
    ASSERT_TRUE(server.Bound());
    TempFolder folder("quillo-send-lookup");
    const struct {
        const char* host;
        int status;
        const char* line;
    } cases[] = {
        {"mail.nowhere.test", 68, "connect to mail.nowhere.test port 25: the server's name cannot be found; check it"},
        {"mail.silent.test", 75,
         "connect to mail.silent.test port 25: the server's name could not be looked up: the name service did not "
         "answer; try again later"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        std::ofstream(folder.Path() / "quillo.cfg") << "me@example.org " << c.host << "\n";
        const ProgramRun run = RunQuilloSend({{"-m", "x", "0170111@sms.example.net"}, "", {}, folder.Path()});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, std::string("quillo-send: ") + c.line + "\n");
    }
}

}  // namespace
}  // namespace quillo::test
