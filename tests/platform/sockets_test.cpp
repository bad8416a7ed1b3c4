// The platform's socket layer: dotted addresses without look-up, host names, error numbers.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each case goes through wsock::inet_addr and is compared with the system's own inet_pton parse of
// the expected text, so both sides are in network byte order; names and the empty string must come
// back as INADDR_NONE rather than being looked up.
TEST(Sockets, DottedAddressesAreTakenWithoutLookUp)
{
    const struct {
        const char* text;
        const char* address;  // null: not a dotted address
    } cases[] = {
        {"192.0.2.25", "192.0.2.25"},
        {"127.0.0.1", "127.0.0.1"},
        {"localhost", nullptr},
        {"mail.example.org", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const in_addr_t got = wsock::inet_addr(c.text);
        if (c.address == nullptr) {
            EXPECT_EQ(got, INADDR_NONE);
        } else {
            in_addr expected{};
            // Asserting that inet_pton returned 1 guards the expected value itself: a table
            // literal that failed to parse would leave the zeroed address to compare against.
            ASSERT_EQ(::inet_pton(AF_INET, c.address, &expected), 1);
            EXPECT_EQ(got, expected.s_addr);
        }
    }
    // A null pointer must also give INADDR_NONE.
    EXPECT_EQ(wsock::inet_addr(nullptr), INADDR_NONE);
}

TEST(Sockets, HostNamesResolveOrFail)
{
    in_addr_t address = 0;
    ASSERT_TRUE(wsock::gethostbyname("localhost", address));
    EXPECT_EQ(address & htonl(0xFF000000u), htonl(0x7F000000u));  // somewhere in 127/8
    // Names under .invalid never resolve, so this failure does not depend on the network being
    // there.
    EXPECT_FALSE(wsock::gethostbyname("no-such-host.invalid", address));
    EXPECT_FALSE(wsock::gethostbyname("", address));
}

// Address literals of both families are taken without a look-up, IPv6 ones bare or in
// brackets; brackets hold an address, never a name.
TEST(Sockets, ResolvesLiteralsOfBothFamiliesAndNames)
{
    const struct {
        const char* text;
        int family;           // of the first address; 0: none
        const char* address;  // the first address as text, when it is a literal
    } cases[] = {
        {"192.0.2.25", AF_INET, "192.0.2.25"},
        {"[192.0.2.25]", AF_INET, "192.0.2.25"},
        {"::1", AF_INET6, "::1"},
        {"[::1]", AF_INET6, "::1"},
        {"[2001:db8::1]", AF_INET6, "2001:db8::1"},
        {"2001:db8::25", AF_INET6, "2001:db8::25"},
        {"localhost", -1, nullptr},  // either family, as the hosts file says
        {"[localhost]", 0, nullptr},
        {"no-such-host.invalid", 0, nullptr},
        {"[::1", 0, nullptr},
        {"[]", 0, nullptr},
        {"", 0, nullptr},
        {nullptr, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        std::vector<wsock::SocketAddress> addresses;
        // Clearing the last error first means the WSAEINVAL checked on failure must have been set
        // by this resolve call and not left over from an earlier case.
        SetLastError(0);
        const bool found = wsock::resolve(c.text, 587, addresses);
        // A family of 0 marks a case that must fail; localhost's -1 must succeed, but its family
        // goes unchecked because only positive families are compared below.
        EXPECT_EQ(found, c.family != 0);
        if (!found) {
            // Every failure, whether a bad literal, an unknown name, an unclosed bracket or a null
            // text, must leave the vector empty and WSAEINVAL as the last error.
            EXPECT_EQ(GetLastError(), WSAEINVAL);
            EXPECT_TRUE(addresses.empty());
            continue;
        }
        ASSERT_FALSE(addresses.empty());
        const wsock::SocketAddress& first = addresses.front();
        if (c.family > 0) {
            EXPECT_EQ(first.family(), c.family);
        }
        // INET6_ADDRSTRLEN holds the text form of either family, so one buffer serves both
        // branches.
        char text[INET6_ADDRSTRLEN] = {};
        // get() gives the generic sockaddr, and family() decides which concrete struct is read;
        // each branch also checks that port 587 was stored in network order.
        if (first.family() == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(first.get());
            EXPECT_EQ(ntohs(v4->sin_port), 587);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        } else {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(first.get());
            EXPECT_EQ(ntohs(v6->sin6_port), 587);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        }
        // Only literal cases carry an expected text; for localhost the address comes from the
        // hosts file.
        if (c.address != nullptr) {
            EXPECT_STREQ(text, c.address);
        }
    }
}

TEST(Sockets, LocalHostNameFitsOrFails)
{
    char name[100];
    ASSERT_EQ(wsock::gethostname(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
    char tiny[1];
    // A one-byte buffer has room only for the terminating zero, so any non-empty host name must
    // fail with SOCKET_ERROR and WSAEFAULT.
    EXPECT_EQ(wsock::gethostname(tiny, sizeof tiny), SOCKET_ERROR);
    EXPECT_EQ(GetLastError(), WSAEFAULT);
}

TEST(Sockets, CallsOnNoSocketReportNotASocket)
{
    char byte = 0;
    // Each call given INVALID_SOCKET must return SOCKET_ERROR and leave WSAENOTSOCK as the last
    // error.
    EXPECT_EQ(wsock::send(INVALID_SOCKET, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(wsock::recv(INVALID_SOCKET, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(wsock::select_readable(INVALID_SOCKET, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(wsock::closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace
