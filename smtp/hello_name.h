#pragma once
// The name the client greets a server with in HELO and EHLO (RFC 5321 4.1.1.1): the host's
// fully qualified domain name, or, when it has none, an address literal of the connection's
// local address.
#include <string>
#include <string_view>

#include <sys/socket.h>

// Whether a name can stand as a fully qualified domain in a greeting: letters, digits and
// hyphens in dot-separated labels, at least two labels, and not a name of the loopback host.
bool IsFullyQualified(std::string_view name);
// "[192.0.2.1]" or "[IPv6:2001:db8::1]"; empty for another address family.
std::string AddressLiteral(const sockaddr* address);
// The greeting name for a connected socket: the first fully qualified of the host name and its
// canonical name, else the address literal of the socket's local address, else "localhost".
std::string HelloNameFor(int connectedSocket);
