// The socket wrapper on loopback: connect, poll, receive, close, errors in Windows numbering.
#include "platform/mail_socket.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scripted_peer.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <fcntl.h>

#include <chrono>
#include <thread>

using quillo::test::ScriptedPeer;

namespace {

// F_GETFD fails with -1 once the number no longer names an open descriptor. That lets the close
// tests see whether Close or the destructor really released the handle.
bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(MailSocket, ConnectsToADottedAddressWithNoDelay)
{
    ScriptedPeer peer({ScriptedPeer::Send("hi")});
    CMailSocket socket;
    ASSERT_TRUE(socket.CreateStream());
    ASSERT_TRUE(socket.ConnectTo("127.0.0.1", peer.Port(), ""));  // empty local address: no bind
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    // Reads TCP_NODELAY straight from the raw handle. The test expects ConnectTo to have set it,
    // so the value must be nonzero.
    ASSERT_EQ(::getsockopt(socket.Handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
}

TEST(MailSocket, BindsToAGivenLocalAddress)
{
    ScriptedPeer peer({});
    CMailSocket socket;
    ASSERT_TRUE(socket.CreateStream());
    ASSERT_TRUE(socket.ConnectTo("localhost", peer.Port(), "127.0.0.1"));
}

TEST(MailSocket, UnresolvableNamesFailWithInvalidArgument)
{
    CMailSocket socket;
    ASSERT_TRUE(socket.CreateStream());
    // errno is cleared first so that the WSAEINVAL seen afterwards comes from this call. An
    // unresolvable remote name and an unresolvable local name are both expected to give that code.
    SetLastError(0);
    EXPECT_FALSE(socket.ConnectTo("no-such-host.invalid", 25, nullptr));
    EXPECT_EQ(GetLastError(), WSAEINVAL);
    SetLastError(0);
    EXPECT_FALSE(socket.ConnectTo("127.0.0.1", 25, "no-such-host.invalid"));
    EXPECT_EQ(GetLastError(), WSAEINVAL);
    EXPECT_NE(socket.Handle(), INVALID_SOCKET);  // a failed connect leaves the socket to its holder
}

TEST(MailSocket, RefusedConnectionReportsWindowsNumber)
{
    // The connect to this port is expected to be refused. The failure must read as
    // WSAECONNREFUSED, not as the native errno.
    const int port = quillo::test::ClosedPort();
    CMailSocket socket;
    ASSERT_TRUE(socket.CreateStream());
    EXPECT_FALSE(socket.ConnectTo("127.0.0.1", port, nullptr));
    EXPECT_EQ(GetLastError(), WSAECONNREFUSED);
}

TEST(MailSocket, PollsWithoutWaitingAndSeesThePeersClose)
{
    ScriptedPeer peer({ScriptedPeer::ReadLine(), ScriptedPeer::Close()});
    CMailSocket socket;
    ASSERT_TRUE(socket.CreateStream());
    ASSERT_TRUE(socket.ConnectTo("127.0.0.1", peer.Port(), nullptr));
    // readable starts true, so the first poll must actively report false. The peer has sent
    // nothing yet, and the poll without a timeout returns at once.
    bool readable = true;
    ASSERT_TRUE(socket.PollReadable(readable));
    EXPECT_FALSE(readable);
    ASSERT_TRUE(socket.SendBytes("bye\r\n", 5));
    // The peer reads the line "bye" and then closes. The close makes the socket readable within
    // the 20000 ms bound, and the receive after it returns 0.
    ASSERT_TRUE(socket.PollReadable(readable, 20000));
    EXPECT_TRUE(readable);
    char buffer[16];
    EXPECT_EQ(socket.ReceiveBytes(buffer, sizeof buffer), 0);
}

// A send to a peer that has gone fails with the socket error and never kills the process.
TEST(MailSocket, SendToAClosedPeerFailsWithoutSigpipe)
{
    ScriptedPeer peer({ScriptedPeer::Reset()});
    CMailSocket socket;
    ASSERT_TRUE(socket.CreateStream());
    ASSERT_TRUE(socket.ConnectTo("127.0.0.1", peer.Port(), nullptr));
    ASSERT_TRUE(peer.WaitUntilClientCloses());  // the peer has reset the connection
    // The first sends after a reset may still succeed because the data is only buffered locally.
    // The loop therefore tries up to 50 times, 10 ms apart, until one fails. A SIGPIPE would end
    // the process before EXPECT_FALSE is reached.
    bool sent = true;
    for (int i = 0; i < 50 && sent; ++i) {
        sent = socket.SendBytes("data\r\n", 6);
        if (sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(sent);
    // Which of the two codes appears depends on when the reset is noticed, so either is accepted.
    EXPECT_TRUE(GetLastError() == WSAECONNRESET || GetLastError() == WSAECONNABORTED) << GetLastError();
}

TEST(MailSocket, OperationsWithoutASocketFailAsNotASocket)
{
    // CreateStream is never called, so each operation must fail with WSAENOTSOCK. ReceiveBytes
    // reports this as SOCKET_ERROR rather than false.
    CMailSocket socket;
    bool readable = false;
    EXPECT_FALSE(socket.PollReadable(readable));
    EXPECT_EQ(GetLastError(), WSAENOTSOCK);
    EXPECT_FALSE(socket.SendBytes("x", 1));
    EXPECT_EQ(GetLastError(), WSAENOTSOCK);
    char buffer[4];
    EXPECT_EQ(socket.ReceiveBytes(buffer, sizeof buffer), SOCKET_ERROR);
    EXPECT_EQ(GetLastError(), WSAENOTSOCK);
    EXPECT_FALSE(socket.ConnectTo("127.0.0.1", 25, nullptr));
    EXPECT_EQ(GetLastError(), WSAENOTSOCK);
}

TEST(MailSocket, CloseIsIdempotentAndDestructionCloses)
{
    // The handle is kept outside the scope so that, after the destructor has run, it can be
    // checked as closed.
    SOCKET handle = INVALID_SOCKET;
    {
        CMailSocket socket;
        socket.Close();  // nothing held: nothing happens
        ASSERT_TRUE(socket.CreateStream());
        handle = socket.Handle();
        ASSERT_TRUE(IsOpenDescriptor(handle));
        socket.Close();
        EXPECT_EQ(socket.Handle(), INVALID_SOCKET);
        EXPECT_FALSE(IsOpenDescriptor(handle));
        // A second Close on an empty socket must do nothing. CreateStream afterwards gives the
        // object a new handle, which only the destructor will close.
        socket.Close();
        ASSERT_TRUE(socket.CreateStream());
        handle = socket.Handle();
    }
    EXPECT_FALSE(IsOpenDescriptor(handle));
}

}  // namespace
