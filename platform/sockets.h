#pragma once
// Stream sockets (IPv4 and IPv6) in the shape of Windows Sockets. Every failing call leaves its
// error in the thread's last error, in the Windows Sockets numbering.
#include "platform/last_error.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;
inline constexpr int SD_RECEIVE = SHUT_RD;
inline constexpr int SD_SEND = SHUT_WR;
inline constexpr int SD_BOTH = SHUT_RDWR;

// The calls live in their own namespace so that they never collide with the POSIX ones.
namespace wsock {

// A new socket, or INVALID_SOCKET. Stream sockets are created with TCP_NODELAY: a message
// goes out as several writes back to back, and Nagle's algorithm would hold the later ones
// until the peer's delayed acknowledgement.
SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int connect(SOCKET s, const sockaddr* name, int nameLength);
// Sends the whole run (a blocking socket may accept it in several pieces); returns the
// length or SOCKET_ERROR. Never raises SIGPIPE when the peer has gone.
int send(SOCKET s, const char* data, std::size_t length, int flags);
// The same, but never blocked for longer than silenceMilliseconds without progress: a peer
// that stops reading fails the send with WSAETIMEDOUT.
int send(SOCKET s, const char* data, std::size_t length, int flags, DWORD silenceMilliseconds);
// One receive; the count, 0 when the peer has closed the connection, or SOCKET_ERROR.
int recv(SOCKET s, char* buffer, int capacity, int flags);
// Waits at most waitMilliseconds (0: not at all) for data or the peer's close on s.
// Returns 1 when readable, 0 when not, SOCKET_ERROR when the test cannot be made.
int select_readable(SOCKET s, DWORD waitMilliseconds);
int closesocket(SOCKET s);
// SD_RECEIVE, SD_SEND or SD_BOTH. Wakes every wait on the socket, a connect in progress too.
int shutdown(SOCKET s, int how);
// Switches between blocking and non-blocking mode (ioctlsocket with FIONBIO).
int set_blocking(SOCKET s, bool blocking);
// The outcome of a non-blocking connect that the socket reported writable: 0 when connected,
// else the Windows Sockets error of the attempt (getsockopt with SO_ERROR).
DWORD connect_error(SOCKET s);
// Waits for the events of several sockets (WSAPoll); the number ready, 0, or SOCKET_ERROR.
// An interrupted wait counts as 0.
int poll(pollfd* sockets, std::size_t count, DWORD waitMilliseconds);

// One socket address of either family, as getaddrinfo gives them.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Why a host gave no address, beside the WSAEINVAL that every such failure reports.
enum class LookupFault {
    None,
    NotFound,     // no such name, no address for it, or a text that is no name or address
    Unavailable,  // the name service did not answer, or failed: the look-up may work later
};

// The stream addresses of host: a dotted IPv4 address or an IPv6 literal, bare or in brackets
// ("::1", "[2001:db8::1]"), taken without a look-up; otherwise every address of the name, of
// either family, in the resolver's order of preference. False with WSAEINVAL when there is none,
// and why in *fault when fault is given.
bool resolve(const char* host, std::uint16_t port, std::vector<SocketAddress>& addresses,
             LookupFault* fault = nullptr);

// A dotted address in network byte order, or INADDR_NONE when the text is none.
in_addr_t inet_addr(const char* text);
// Looks a host name up; true with its first IPv4 address (network byte order).
bool gethostbyname(const char* name, in_addr_t& address);
// The local host name, zero-terminated; 0 or SOCKET_ERROR (10014 when it does not fit).
int gethostname(char* name, int nameLength);

}  // namespace wsock
