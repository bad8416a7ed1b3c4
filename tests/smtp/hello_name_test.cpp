// The name the client greets with: a fully qualified domain, else an address literal.
#include "smtp/hello_name.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// The accepted names have at least two labels; the refused ones show single labels, the localhost
// names, empty labels at either end or in the middle, hyphens at a label's edge, and characters
// such as CR LF, underscore, space, or nothing at all.
TEST(HelloName, OnlyQualifiedDomainNamesStandAsThemselves)
{
    for (const char* name : {"mail.example.org", "host-1.example.co.uk", "a.b"})
        EXPECT_TRUE(IsFullyQualified(name)) << name;
    for (const char* name : {"vm", "localhost", "localhost.localdomain", "host.", ".host", "a..b", "-a.b", "a-.b",
                             "me\r\nRSET.example", "under_score.example", "sp ace.example", ""})
        EXPECT_FALSE(IsFullyQualified(name)) << name;
}

TEST(HelloName, AddressLiteralsOfBothFamilies)
{
    // Zero-initialised so that only the family and address are set; the port stays 0 and does not
    // appear in the literal.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.0.2.1", &v4.sin_addr);
    EXPECT_EQ(AddressLiteral(reinterpret_cast<sockaddr*>(&v4)), "[192.0.2.1]");

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr);
    EXPECT_EQ(AddressLiteral(reinterpret_cast<sockaddr*>(&v6)), "[IPv6:2001:db8::1]");
    ::inet_pton(AF_INET6, "::ffff:192.0.2.7", &v6.sin6_addr);
    // An IPv4-mapped IPv6 address comes out as the plain IPv4 literal, without the IPv6 tag.
    EXPECT_EQ(AddressLiteral(reinterpret_cast<sockaddr*>(&v6)), "[192.0.2.7]");

    sockaddr other{};
    other.sa_family = AF_UNIX;
    // A family other than the two gives an empty string.
    EXPECT_EQ(AddressLiteral(&other), "");
}

}  // namespace
