// What a report shows of a failure: the refusing reply's line, its enhanced status code, and
// the explanation a person can act on.
#include "smtp/explain_failure.h"
#include "smtp/reply_text.h"
#include "tests/smtp/session_failures.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillo::test;

namespace {

// A status is taken only when its class digit matches the reply code's first digit, it follows the
// code and a blank or hyphen, and it ends at a blank or the line's end; otherwise the result is
// empty.
TEST(FailureText, EnhancedStatusCodes)
{
    struct Case {
        const char* line;
        std::int32_t code;
        const char* status;
    };
    // Also rejected: a detail beyond three digits (1234), an empty subject (5..8), and a line too
    // short to hold a code.
    const Case cases[] = {
        {"535 5.7.8 Authentication credentials invalid", 535, "5.7.8"},
        {"550-5.7.139 Authentication unsuccessful", 550, "5.7.139"},
        {"250 2.0.0", 250, "2.0.0"},
        {"535 4.7.8 class does not match the code", 535, ""},
        {"535 Authentication failed", 535, ""},
        {"535 5.7.8x no blank after it", 535, ""},
        {"535 5.7.1234 detail too long", 535, ""},
        {"535 5..8", 535, ""},
        {"53", 53, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnhancedStatusOf(c.line, c.code), c.status) << c.line;
}

TEST(FailureText, ReplyLinesShowPrintableAsciiOnly)
{
    EXPECT_EQ(LastLineOf("550-first\r\n550 last"), "550 last");
    // ESC, DEL and each of the two bytes of é become ?, and only the first line is kept.
    EXPECT_EQ(PrintableLine("550 \x1b[31mred\x7f\xc3\xa9\r\nsecond line"), "550 ?[31mred???");
    // A line longer than 512 characters is cut to 512 and marked with three dots.
    EXPECT_EQ(PrintableLine(std::string(600, 'a')), std::string(512, 'a') + "...");
}

TEST(FailureText, ExplanationsOfCommonRefusals)
{
    using S = SessionStage;
    // Refusal takes the stage, reply code, reply line and enhanced status; an empty explanation
    // means the failure gets no added advice.
    struct Case {
        SessionFailure failure;
        std::string explanation;
    };
    // The code 5.7.1 on a recipient is not enough alone: an empty or relaying line gets the relay
    // advice, while a spam line gets none. 534 with 5.7.9 or 5.7.14 means an app password, while
    // 535 means wrong credentials with or without a status. A silent greeting on 587 is hedged
    // with if, while 465 is told outright.
    const Case cases[] = {
        {Refusal(S::Login, 535, "", "5.7.8"), "wrong user name or password"},
        {Refusal(S::Login, 535), "wrong user name or password"},
        {Refusal(S::Login, 534, "", "5.7.9"), "the provider wants an app password: create one in your account's "
                                              "security settings and use it in place of your password"},
        {Refusal(S::Login, 534, "", "5.7.14"), "the provider wants an app password: create one in your account's "
                                               "security settings and use it in place of your password"},
        {Refusal(S::MailFrom, 530, "", "5.7.0"),
         "the server requires a login or encryption first; choose STARTTLS or TLS and log in"},
        {Refusal(S::Login, 550, "", "5.7.30"), "the provider has turned off password logins for this account; turn "
                                               "SMTP login on in the account's settings, or use another server"},
        {Refusal(S::Login, 535, "", "5.7.139"), "the provider has turned off password logins for this account; turn "
                                                "SMTP login on in the account's settings, or use another server"},
        {Refusal(S::Recipient, 554, "", "5.7.1"), "the server refused to relay the message; log in, or use your "
                                                  "provider's server"},
        {Refusal(S::Recipient, 550, "550 5.7.1 Relaying denied", "5.7.1"),
         "the server refused to relay the message; log in, or use your provider's server"},
        {Refusal(S::Recipient, 550, "550 5.7.1 Message rejected as spam", "5.7.1"), ""},
        {Refusal(S::Recipient, 550, "", "5.1.1"), ""},
        {Refusal(S::Greeting, 554), ""},
        {Failure(S::Login, FailureCause::PlainTextServer), "this server starts in plain text; choose STARTTLS"},
        {Failure(S::Login, FailureCause::TlsExpected), "port 587 expects TLS from the start; choose TLS"},
        // A greeting wait that met silence.
        {TimedOut(Failure(S::Greeting, FailureCause::TlsExpected, "", 587), WaitKind::Reply, 60000),
         "the server sent no greeting; if port 587 expects TLS from the start, choose TLS"},
        {TimedOut(Failure(S::Greeting, FailureCause::TlsExpected, "", 465), WaitKind::Reply, 60000),
         "port 465 expects TLS from the start; choose TLS"},
        {Failure(S::Login, FailureCause::PasswordWithoutTls),
         "the password would have gone out unencrypted; choose STARTTLS or TLS"},
        {Failure(S::Login, FailureCause::NoLogin, "the server does not offer AUTH PLAIN"),
         "the server does not offer AUTH PLAIN; choose another login method, or none"},
    };
    // The reply code and enhanced status are printed to tell failing cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(ExplainFailure(c.failure), c.explanation) << c.failure.replyCode << " " << c.failure.enhancedStatus;
}

}  // namespace
