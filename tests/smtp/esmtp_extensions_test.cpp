// Reading a server's reply to EHLO into its extensions.
#include "smtp/esmtp_extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A full reply: the first line, naming the host, is skipped, and every keyword after it is read,
// SIZE together with its number.
TEST(EhloReply, ReadsTheKnownExtensions)
{
    const EsmtpExtensions all = ParseEhloReply(
        "250-smtp.example.com at your service\r\n250-SIZE 35882577\r\n250-8BITMIME\r\n250-STARTTLS\r\n"
        "250-ENHANCEDSTATUSCODES\r\n250-PIPELINING\r\n250-CHUNKING\r\n250-SMTPUTF8\r\n"
        "250 AUTH LOGIN PLAIN XOAUTH2 PLAIN-CLIENTTOKEN OAUTHBEARER XOAUTH");
    EXPECT_TRUE(all.startTls && all.pipelining && all.eightBitMime && all.enhancedStatusCodes && all.chunking);
    EXPECT_TRUE(all.size);
    EXPECT_EQ(all.sizeLimit, 35882577u);
    EXPECT_TRUE(all.auth);
    EXPECT_EQ(all.authMechanisms, (std::vector<std::string>{"LOGIN", "PLAIN", "XOAUTH2", "PLAIN-CLIENTTOKEN",
                                                            "OAUTHBEARER", "XOAUTH"}));
    // OffersLogin matches without regard to case: the list holds PLAIN and the name asked for is
    // lower case.
    EXPECT_TRUE(all.OffersLogin("plain"));
    EXPECT_FALSE(all.OffersLogin("CRAM-MD5"));
}

TEST(EhloReply, OddFormsAndHostileLists)
{
    struct Case {
        const char* name;
        std::string reply;
        std::vector<std::string> mechanisms;
        bool startTls;
    };
    // One AUTH line naming 100 mechanisms, M0 to M99, to check that the list stops at
    // kMaxAuthMechanisms.
    std::string many = "250-x\r\n250 AUTH";
    for (int i = 0; i < 100; ++i)
        many += " M" + std::to_string(i);
    // A lone 250 line is the greeting line, so its STARTTLS is not read. Names come out upper
    // case, AUTH=LOGIN reads like AUTH LOGIN, and later AUTH lines add to the list. Repeats, a
    // name with a control byte and a 21-character name are dropped. Lines without code 250 are
    // ignored.
    const Case cases[] = {
        {"greeting line lists nothing", "250 STARTTLS", {}, false},
        {"keywords in any case", "250-x\r\n250-starttls\r\n250 auth cram-md5 Login", {"CRAM-MD5", "LOGIN"}, true},
        {"older AUTH= form", "250-x\r\n250 AUTH=LOGIN PLAIN", {"LOGIN", "PLAIN"}, false},
        {"repeats and junk names", "250-x\r\n250-AUTH PLAIN plain P\x01X\r\n250 AUTH PLAIN LOGIN " +
                                       std::string(21, 'A'),
         {"PLAIN", "LOGIN"}, false},
        {"lines with no code or a wrong one", "250-x\r\n220-STARTTLS\r\nSTARTTLS\r\n250", {}, false},
        {"bounded list", many, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EsmtpExtensions parsed = ParseEhloReply(c.reply);
        EXPECT_EQ(parsed.startTls, c.startTls);
        // Only how many names survive the cut is checked, not which.
        if (std::string(c.name) == "bounded list")
            EXPECT_EQ(parsed.authMechanisms.size(), kMaxAuthMechanisms);
        else
            EXPECT_EQ(parsed.authMechanisms, c.mechanisms);
    }
}

}  // namespace
