#pragma once
// The Message-ID of a composed mail: "<unique@domain>", the domain that of the sender's address.
// Mail without one is taken for likely spam by many providers.
#include <string>
#include <string_view>

// The part before the "@": a random UUID, so that no two messages share it, whichever process or
// thread makes them. Where the kernel gives no random bytes, the moment, the process id and a
// count of this process take its place.
std::string NewMessageIdLeft();

// The part after the "@" for a sender's address: its domain (after the last "@") when that is a
// domain name or an address literal ("[192.0.2.1]") of at most 253 characters; else "localhost",
// so that the field still reads as one, on one line.
std::string MessageIdDomain(std::string_view senderAddress);
