#pragma once
// The service extensions a server lists in its reply to EHLO (RFC 5321 4.1.1.1).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EsmtpExtensions {
    bool startTls = false;             // STARTTLS (RFC 3207)
    bool pipelining = false;           // PIPELINING (RFC 2920)
    bool eightBitMime = false;         // 8BITMIME (RFC 6152)
    bool enhancedStatusCodes = false;  // ENHANCEDSTATUSCODES (RFC 2034)
    bool chunking = false;             // CHUNKING (RFC 3030)
    bool size = false;                 // SIZE (RFC 1870)
    std::uint64_t sizeLimit = 0;       // the SIZE argument; 0 when none or not a number
    bool auth = false;                 // AUTH (RFC 4954), also the older "AUTH=" form
    std::vector<std::string> authMechanisms;  // upper case, in the server's order, no repeats

    // Whether AUTH lists the mechanism (compared without regard to case).
    bool OffersLogin(std::string_view mechanism) const;
};

// A hostile server must not make the list grow without limit.
inline constexpr std::size_t kMaxAuthMechanisms = 32;
inline constexpr std::size_t kMaxMechanismLength = 20;  // RFC 4422 3.1: at most 20 characters

// Reads a reply to EHLO as the reply reader stores it (lines joined by CR LF, no final CR LF).
// The first line greets and lists nothing; each later line is a keyword and its parameters.
// Unknown keywords and malformed mechanism names are passed over.
EsmtpExtensions ParseEhloReply(std::string_view reply);
