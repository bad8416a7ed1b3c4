// The logins against a server in memory: the exact lines the client sends, and when it stops.
#include "tests/smtp/test_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillo::test::MemoryPeer;
using quillo::test::PlainSession;
using quillo::test::ScriptedPeer;
using quillo::test::TestConnection;
using quillo::test::WithLogin;

namespace {

using Steps = std::vector<ScriptedPeer::Step>;

// One reply line to each of the client's next lines.
Steps Replies(std::initializer_list<std::string> lines)
{
    Steps steps;
    for (const auto& line : lines) {
        auto answer = ScriptedPeer::Answer(line + "\r\n");
        steps.insert(steps.end(), answer.begin(), answer.end());
    }
    return steps;
}

struct Outcome {
    bool opened = false;
    DWORD error = 0;
    std::string lastReply;  // as OpenSession left it
    bool connected = false;
    std::string sent;       // every byte the client sent after its EHLO line, QUIT included
};

// Opens a session with a login against a peer that greets, answers EHLO, plays the exchange
// and answers QUIT with "221 bye".
Outcome LogIn(AuthMechanism mechanism, const char* user, const char* password, Steps exchange)
{
    Steps script = {ScriptedPeer::Send("220 ready\r\n")};
    for (const Steps& part : {Replies({"250-peer\r\n250 AUTH LOGIN CRAM-MD5"}), exchange, Replies({"221 bye"})})
        script.insert(script.end(), part.begin(), part.end());
    MemoryPeer peer(std::move(script));

    Outcome outcome;
    {
        TestConnection connection(peer);
        connection.SetReplyTimeout(10000);
        outcome.opened = connection.OpenSession(WithLogin(PlainSession(peer.Port()), mechanism, user, password));
        outcome.error = GetLastError();
        outcome.lastReply = connection.GetLastReply();
        outcome.connected = connection.IsConnected();
        if (outcome.opened)
            connection.CloseSession();
    }
    EXPECT_TRUE(peer.WaitUntilClientCloses());
    const std::string received = peer.Received();
    const auto firstLineEnd = received.find("\r\n");
    EXPECT_EQ(received.rfind("EHLO ", 0), 0u) << received;
    if (firstLineEnd != std::string::npos)
        outcome.sent = received.substr(firstLineEnd + 2);
    return outcome;
}

// RFC 2195's example.
const char* const kRfc2195Challenge = "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
const char* const kRfc2195Response = "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw";

}  // namespace

TEST(AuthLogin, SendsExactlyThreeLines)
{
    const Outcome outcome = LogIn(Login, "tim", "tanstaaftanstaaf",
                                  Replies({"334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "235 2.7.0 Accepted"}));
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.lastReply, "235 2.7.0 Accepted");
    EXPECT_EQ(outcome.sent, "AUTH LOGIN\r\ndGlt\r\ndGFuc3RhYWZ0YW5zdGFhZg==\r\nQUIT\r\n");
}

// The prompts' text is not read: real servers word them as they like.
TEST(AuthLogin, PromptTextIsIgnored)
{
    for (const char* prompt : {"334 dXNlcm5hbWU6", "334", "334 Username:", "334 VXNlciBOYW1lAA=="}) {
        SCOPED_TRACE(prompt);
        const Outcome outcome =
            LogIn(Login, "tim", "tanstaaftanstaaf", Replies({prompt, "334 UGFzc3dvcmQA", "235 2.7.0 Accepted"}));
        EXPECT_TRUE(outcome.opened);
        EXPECT_EQ(outcome.sent, "AUTH LOGIN\r\ndGlt\r\ndGFuc3RhYWZ0YW5zdGFhZg==\r\nQUIT\r\n");
    }
}

TEST(AuthLoginPlain, SendsUserNameAndPasswordByteForByte)
{
    const Outcome outcome = LogIn(LoginPlain, "us\xC3\xA9r@example.test", "p\xC3\xA4ss w=rd+/",
                                  Replies({"334 Username:", "334 Password:", "235 ok"}));
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.lastReply, "235 ok");
    EXPECT_EQ(outcome.sent,
              "AUTH LOGIN PLAIN\r\nus\xC3\xA9r@example.test\r\np\xC3\xA4ss w=rd+/\r\nQUIT\r\n");
}

// The server that asked for something other than the password is still waiting for one: the
// login fails (it does not report success), the exchange is cancelled with "*" and the session quits.
TEST(AuthLoginPlain, SecondPromptOtherThanPasswordIsCancelled)
{
    for (const char* prompt : {"334 password:", "334 Password", "334 UGFzc3dvcmQ6", "334"}) {
        SCOPED_TRACE(prompt);
        const Outcome outcome = LogIn(LoginPlain, "tim", "tanstaaftanstaaf",
                                      Replies({"334 Username:", prompt, "501 5.7.0 Authentication cancelled"}));
        EXPECT_FALSE(outcome.opened);
        EXPECT_FALSE(outcome.connected);
        EXPECT_EQ(outcome.sent, "AUTH LOGIN PLAIN\r\ntim\r\n*\r\nQUIT\r\n");
        EXPECT_EQ(outcome.lastReply, prompt);  // the prompt that ended the login, not the QUIT's 221
    }
}

// A first prompt other than "Username:" is passed over: nothing is sent and the next 334 is awaited.
TEST(AuthLoginPlain, FirstPromptOtherThanUserNameSendsOnlyThePassword)
{
    // Two separate replies, not one of two lines: each Send arrives on its own.
    Steps exchange = {ScriptedPeer::ReadLine(), ScriptedPeer::Send("334 Who are you?\r\n"),
                      ScriptedPeer::Send("334 Password:\r\n")};
    for (const auto& step : Replies({"235 ok"}))
        exchange.push_back(step);
    const Outcome outcome = LogIn(LoginPlain, "tim", "tanstaaftanstaaf", exchange);
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.sent, "AUTH LOGIN PLAIN\r\ntanstaaftanstaaf\r\nQUIT\r\n");
}

// A user name that would end the line and start a command of its own is never sent; the
// server, which waits for it, gets "*".
TEST(AuthLoginPlain, UserNameWithLineBreakIsRefused)
{
    const Outcome outcome =
        LogIn(LoginPlain, "tim\r\nRSET", "tanstaaftanstaaf", Replies({"334 Username:", "501 cancelled"}));
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(outcome.sent, "AUTH LOGIN PLAIN\r\n*\r\nQUIT\r\n");
}

// A challenge exactly as long as one of the codec's buffer steps: 4096 characters, or 8192 after
// a user name whose base64 text grew the buffer to 8192. The decoded text must still end in a
// zero inside the buffer (the sanitizer build sees any byte written past it). Whatever the
// client makes of the prompt, it answers with the password or with nothing.
TEST(AuthLogin, ChallengeFillingAWholeBufferStep)
{
    struct Case {
        std::string user;
        std::string userText;  // its base64 form
        std::size_t challengeLength;
    };
    std::string longUserText;
    for (int i = 0; i < 700; ++i)
        longUserText += "dXV1";
    const Case cases[] = {
        {"tim", "dGlt", 4096},
        {std::string(2100, 'u'), longUserText, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.challengeLength);
        // "Password:" followed by zero bytes.
        const std::string challenge = "UGFzc3dvcmQ6" + std::string(c.challengeLength - 12, 'A');
        const Outcome outcome =
            LogIn(Login, c.user.c_str(), "secret", Replies({"334 VXNlcm5hbWU6", "334 " + challenge, "235 ok"}));
        const std::string prefix = "AUTH LOGIN\r\n" + c.userText + "\r\n";
        ASSERT_EQ(outcome.sent.substr(0, prefix.size()), prefix);
        const std::string rest = outcome.sent.substr(prefix.size());
        EXPECT_TRUE(rest == "c2VjcmV0\r\nQUIT\r\n" || rest == "QUIT\r\n") << rest;
        EXPECT_EQ(outcome.opened, rest != "QUIT\r\n");
    }
}

TEST(AuthCramMd5, Rfc2195ExampleGivesItsResponse)
{
    const Outcome outcome =
        LogIn(CramMd5, "tim", "tanstaaftanstaaf", Replies({kRfc2195Challenge, "235 Authentication successful"}));
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.lastReply, "235 Authentication successful");
    EXPECT_EQ(outcome.sent, std::string("AUTH CRAM-MD5\r\n") + kRfc2195Response + "\r\nQUIT\r\n");
}

// A 334 with nothing after the code is an empty challenge: the digest of no text at all.
TEST(AuthCramMd5, EmptyChallenge)
{
    for (const char* challenge : {"334", "334 "}) {
        SCOPED_TRACE(challenge);
        const Outcome outcome = LogIn(CramMd5, "tim", "tanstaaftanstaaf", Replies({challenge, "235 ok"}));
        EXPECT_TRUE(outcome.opened);
        // "tim " + HMAC-MD5 of "" under the password, ba0016591d612662348b20bcd7f4439a
        EXPECT_EQ(outcome.sent,
                  "AUTH CRAM-MD5\r\ndGltIGJhMDAxNjU5MWQ2MTI2NjIzNDhiMjBiY2Q3ZjQ0Mzlh\r\nQUIT\r\n");
    }
}

// A refused login fails with the reader's code, and OpenSession closes the session with QUIT.
TEST(Authentication, RefusalFailsAndTheSessionQuits)
{
    struct Case {
        AuthMechanism mechanism;
        Steps exchange;
        std::string sent;
    };
    const Case cases[] = {
        {CramMd5, Replies({kRfc2195Challenge, "535 5.7.8 no"}),
         std::string("AUTH CRAM-MD5\r\n") + kRfc2195Response + "\r\nQUIT\r\n"},
        {Login, Replies({"334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "535 5.7.8 no"}),
         "AUTH LOGIN\r\ndGlt\r\ndGFuc3RhYWZ0YW5zdGFhZg==\r\nQUIT\r\n"},
        {LoginPlain, Replies({"334 Username:", "334 Password:", "535 5.7.8 no"}),
         "AUTH LOGIN PLAIN\r\ntim\r\ntanstaaftanstaaf\r\nQUIT\r\n"},
        {Login, Replies({"504 5.5.4 unrecognised authentication type"}), "AUTH LOGIN\r\nQUIT\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const Outcome outcome = LogIn(c.mechanism, "tim", "tanstaaftanstaaf", c.exchange);
        EXPECT_FALSE(outcome.opened);
        EXPECT_FALSE(outcome.connected);
        EXPECT_EQ(outcome.error, WSAEPROTONOSUPPORT);
        EXPECT_EQ(outcome.lastReply, c.exchange.back().bytes.substr(0, c.exchange.back().bytes.size() - 2));
        EXPECT_EQ(outcome.sent, c.sent);
    }
}

// A server that asks for more after the client's last answer gets "*" (RFC 4954 4), and the
// login fails with that challenge as its reply.
TEST(Authentication, FurtherChallengeAfterTheLastAnswerIsCancelled)
{
    struct Case {
        AuthMechanism mechanism;
        Steps exchange;
        std::string sent;
    };
    const Case cases[] = {
        {CramMd5, Replies({kRfc2195Challenge, "334 more", "501 5.7.0 cancelled"}),
         std::string("AUTH CRAM-MD5\r\n") + kRfc2195Response + "\r\n*\r\nQUIT\r\n"},
        {Login, Replies({"334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6", "334 QWdhaW4=", "501 5.7.0 cancelled"}),
         "AUTH LOGIN\r\ndGlt\r\ndGFuc3RhYWZ0YW5zdGFhZg==\r\n*\r\nQUIT\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const Outcome outcome = LogIn(c.mechanism, "tim", "tanstaaftanstaaf", c.exchange);
        EXPECT_FALSE(outcome.opened);
        EXPECT_EQ(outcome.sent, c.sent);
    }
}

// PLAIN sends its payload with the command (RFC 4954's initial response); a server that asks
// again is cancelled, and the failure keeps the 334 that caused it.
TEST(AuthPlain, SendsTheInitialResponseAndCancelsAFurtherChallenge)
{
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "asked again");
        Steps script = {ScriptedPeer::Send("220 ready\r\n")};
        for (const Steps& part : {Replies({"250 hello"}),
                                  accepted ? Replies({"235 2.7.0 ok"}) : Replies({"334 ", "501 5.7.0 cancelled"}),
                                  Replies({"221 bye"})})
            script.insert(script.end(), part.begin(), part.end());
        MemoryPeer peer(std::move(script));
        TestConnection connection(peer);
        connection.SetReplyTimeout(10000);
        ASSERT_TRUE(connection.OpenSession(PlainSession(peer.Port())));
        EXPECT_EQ(connection.AuthenticatePlain("tim", "tanstaaftanstaaf"), accepted);
        if (!accepted) {
            EXPECT_EQ(GetLastError(), WSAEPROTONOSUPPORT);
            EXPECT_EQ(connection.GetLastReply(), "334 ");
        }
        connection.CloseSession();
        ASSERT_TRUE(peer.WaitUntilClientCloses());
        const std::string received = peer.Received();
        EXPECT_EQ(received.substr(received.find("\r\n") + 2),
                  std::string("AUTH PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n") + (accepted ? "" : "*\r\n") + "QUIT\r\n");
    }
}
