/*
 * Tests the account settings text, where the first two words are the sender and the server and
 * later lines are key and value options. Parsing reports problems by line number and keeps unknown
 * lines. Formatting writes the options it knows, then the kept lines, and keeps whatever follows
 * the server on its line and after a Ctrl+Z. The setters write only what differs from the text
 * already read. The tests also cover port and security warnings and the conversion to session
 * options.
 */
#include "app/core/account_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gathers both outputs of ParseAccountSettings so a test can check settings and problems together.
struct Parsed {
    AccountSettings settings;
    std::vector<SettingsProblem> problems;
};

// Each call starts from default settings and an empty problem list.
Parsed Parse(std::string_view text)
{
    Parsed p;
    ParseAccountSettings(text, p.settings, p.problems);
    return p;
}

TEST(AccountSettings, TwoWordsAloneAreTheOldPlainAccount)
{
    // Any whitespace, including CRLF, vertical tab and form feed, separates the two words. Words
    // after the server set no option.
    for (const char* text : {"me@example.org smtp.example.org", "me@example.org\r\nsmtp.example.org\r\n",
                             " \t\r\n me@example.org \v\f smtp.example.org  more words\n"}) {
        SCOPED_TRACE(text);
        Parsed p = Parse(text);
        EXPECT_TRUE(p.problems.empty());
        EXPECT_EQ(p.settings.from, "me@example.org");
        EXPECT_EQ(p.settings.server, "smtp.example.org");
        const AccountOptions& o = p.settings.options;
        // With no options, the defaults are port 25, no security and no login.
        EXPECT_EQ(o.Port(), 25);
        EXPECT_EQ(o.Security(), TransportSecurity::None);
        EXPECT_EQ(o.Login(), NoLogin);
        EXPECT_FALSE(o.NeedsTlsOrLogin());
        EXPECT_TRUE(p.settings.keptLines.empty());
    }
    // Fewer words read as empty; a Ctrl+Z ends the text, options included.
    EXPECT_EQ(Parse("only").settings.server, "");
    // The Ctrl+Z stops reading before "port 2", so port stays unset (nullopt). This differs from
    // Port(), which returns the default.
    EXPECT_EQ(Parse("a b\x1a\nport 2").settings.options.port, std::nullopt);
    // A word longer than kMaxSettingsWord is cut to that length. kMaxSettingsWord + 9 x's keep
    // kMaxSettingsWord of them.
    EXPECT_EQ(Parse(std::string(kMaxSettingsWord + 9, 'x') + " s").settings.from, std::string(kMaxSettingsWord, 'x'));
}

TEST(AccountSettings, KeysSetTheAccount)
{
    // Capitals are the stored form; a fingerprint written in lower case comes back in capitals.
    const std::string fp = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
    struct Case {
        std::string lines;
        int port;
        TransportSecurity security;
        AuthMechanism login;
        std::string user, trustFile, fingerprint;
    };
    // "tls on" alone gives StartTls, and adding "tls_starttls off" gives Tls. "auth on" or a bare
    // "auth" gives ChooseLogin, and a quoted value keeps its inner and trailing spaces.
    const Case cases[] = {
        {"port 587\ntls on\nauth on\nuser me", 587, TransportSecurity::StartTls, ChooseLogin, "me", "", ""},
        {"port 465\ntls on\ntls_starttls off\nauth plain\nuser me", 465, TransportSecurity::Tls, AuthPlain, "me", "", ""},
        {"tls\ntls_starttls", 25, TransportSecurity::StartTls, NoLogin, "", "", ""},  // a bare key is "on"
        {"tls off\ntls_starttls off", 25, TransportSecurity::None, NoLogin, "", "", ""},
        {"tls_starttls off", 25, TransportSecurity::None, NoLogin, "", "", ""},  // TLS itself stays off
        {"auth LOGIN\nuser \"two words \"", 25, TransportSecurity::None, Login, "two words ", "", ""},
        {"auth cram-md5\r\nuser  me  \r\n", 25, TransportSecurity::None, CramMd5, "me", "", ""},
        {"auth\nuser me\nuser you", 25, TransportSecurity::None, ChooseLogin, "you", "", ""},  // the last wins
        {"tls_trust_file \"/etc/my \\\"ca\\\\.pem\"", 25, TransportSecurity::None, NoLogin, "", "/etc/my \"ca\\.pem", ""},
        {"tls_fingerprint " + fp, 25, TransportSecurity::None, NoLogin, "", "", fp},
        {"tls_fingerprint ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89",
         25, TransportSecurity::None, NoLogin, "", "", fp},  // written in capitals
        {"  port\t2525  ", 2525, TransportSecurity::None, NoLogin, "", "", ""},
        {"port 65535", 65535, TransportSecurity::None, NoLogin, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Parsed p = Parse("me@example.org mail.example.org\n" + c.lines);
        // Shows the first problem's text when a case unexpectedly fails.
        EXPECT_TRUE(p.problems.empty()) << (p.problems.empty() ? "" : p.problems[0].text);
        const AccountOptions& o = p.settings.options;
        EXPECT_EQ(o.Port(), c.port);
        EXPECT_EQ(o.Security(), c.security);
        EXPECT_EQ(o.Login(), c.login);
        // value_or("") makes an unset value and an empty one compare the same.
        EXPECT_EQ(o.user.value_or(""), c.user);
        EXPECT_EQ(o.trustFile.value_or(""), c.trustFile);
        EXPECT_EQ(o.fingerprint.value_or(""), c.fingerprint);
        EXPECT_TRUE(p.settings.keptLines.empty());
    }
}

TEST(AccountSettings, BadValuesAreReportedByLineAndLeftUnset)
{
    struct Case {
        std::string line, problem;
    };
    // The quoted value is cleaned for the message: a control character or a byte that is not UTF-8
    // shows as ?. The escape-sequence case is 64 characters; it shows 40 of them, "?[2J" and 36
    // x's, followed by "...".
    const Case cases[] = {
        {"port abc", "port must be a number from 1 to 65535, not \"abc\""},
        {"port 0", "port must be a number from 1 to 65535, not \"0\""},
        {"port 65536", "port must be a number from 1 to 65535, not \"65536\""},
        {"port -25", "port must be a number from 1 to 65535, not \"-25\""},
        {"port", "port must be a number from 1 to 65535, not \"\""},
        {"tls yes", "tls must be on or off, not \"yes\""},
        {"tls_starttls maybe", "tls_starttls must be on (STARTTLS) or off (TLS from the start), not \"maybe\""},
        {"auth scram-sha-1", "auth must be on, off, plain, login or cram-md5, not \"scram-sha-1\""},
        {"tls_fingerprint AB:CD", "tls_fingerprint must be a SHA-256 fingerprint: 32 pairs of hex digits joined by "
                                  "colons, not \"AB:CD\""},
        {"user \"unclosed", "user: the quoted value is not closed, or text follows it"},
        {"user \"a\" b", "user: the quoted value is not closed, or text follows it"},
        {"tls \x1b[2J" + std::string(60, 'x'), "tls must be on or off, not \"?[2J" + std::string(36, 'x') + "...\""},
        {"from_full_name J\xf6rg", "from_full_name must be a name in UTF-8, not \"J?rg\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Parsed p = Parse("me@example.org\nmail.example.org\n# account\n" + c.line + "\nport 587");
        ASSERT_EQ(p.problems.size(), 1u);
        EXPECT_EQ(p.problems[0].line, 4);
        EXPECT_EQ(p.problems[0].text, c.problem);
        EXPECT_EQ(p.settings.options.port, 587);  // the other lines still count
        // A rejected line sets nothing, so tls and user stay unset in every case.
        EXPECT_EQ(p.settings.options.tls, std::nullopt);
        EXPECT_EQ(p.settings.options.user, std::nullopt);
        EXPECT_EQ(p.settings.keptLines, std::vector<std::string>{"# account"});
    }
}

TEST(AccountSettings, WritingKeepsTwoWordsAloneAndEveryUnknownLine)
{
    AccountSettings s;
    s.from = "f";
    s.server = "s";
    // With no options the whole text is the one line, with no line break after it.
    EXPECT_EQ(FormatAccountSettings(s), "f s");
    s.options.SetPort(25);
    s.options.SetSecurity(TransportSecurity::None);
    s.options.SetUser("");
    // A setter given the value already in effect writes nothing, so the text stays "f s".
    EXPECT_EQ(FormatAccountSettings(s), "f s");  // defaults set through the setters stay unwritten

    const std::string text =
        "me@example.org smtp.example.org\n"
        "# my provider\n"
        "passwordeval \"pass show mail\"\n"
        "\n"
        "port 587\n"
        "tls on\n"
        "logfile ~/.quillo.log\n"
        "auth on\n"
        "user me@example.org\n";
    Parsed p = Parse(text);
    ASSERT_TRUE(p.problems.empty());
    // Comments, blank lines and unknown keys are kept in their original order.
    EXPECT_EQ(p.settings.keptLines, (std::vector<std::string>{"# my provider", "passwordeval \"pass show mail\"", "",
                                                              "logfile ~/.quillo.log"}));
    // Known options are written first, in the order port, tls, auth, user, and the kept lines
    // follow. Every written line ends in LF.
    EXPECT_EQ(FormatAccountSettings(p.settings),
              "me@example.org smtp.example.org\n"
              "port 587\n"
              "tls on\n"
              "auth on\n"
              "user me@example.org\n"
              "# my provider\n"
              "passwordeval \"pass show mail\"\n"
              "\n"
              "logfile ~/.quillo.log\n");
}

// A save changes what it sets and nothing else: the words after the server on its line and all
// that follows a Ctrl+Z come back as they were.
TEST(AccountSettings, WritingKeepsTheRestOfTheServersLineAndWhatFollowsACtrlZ)
{
    // Text after the server word on its line, and everything after a Ctrl+Z, come back byte for
    // byte. The lines before the Ctrl+Z are rewritten with LF endings.
    const struct {
        std::string text, written;
    } cases[] = {
        {"me@x smtp.x  # my main account", "me@x new.x  # my main account\nport 587\n"},
        {"me@x smtp.x # main\r\nuser me\r\n\x1a" "old\r\nport 1\r\n", "me@x new.x # main\nport 587\nuser me\n\x1a" "old\r\nport 1\r\n"},
        {"me@x smtp.x\x1a", "me@x new.x\nport 587\n\x1a"},
        {"me@x\r\n  smtp.x\tnote\r\n\r\n", "me@x new.x\tnote\nport 587\n\n"},  // the server on a line of its own
        {"me@x smtp.x", "me@x new.x\nport 587\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p = Parse(c.text);
        ASSERT_TRUE(p.problems.empty());
        p.settings.server = "new.x";
        p.settings.options.SetPort(587);
        const std::string written = FormatAccountSettings(p.settings);
        EXPECT_EQ(written, c.written);
        // Reading the written text and writing it again gives the same text, so repeated saves do
        // not drift.
        Parsed back = Parse(written);
        EXPECT_EQ(back.settings.server, "new.x");
        EXPECT_EQ(back.settings.options.Port(), 587);
        EXPECT_EQ(FormatAccountSettings(back.settings), written);
    }
}

TEST(AccountSettings, WrittenValuesReadBackTheSame)
{
    // Each of these values needs quoting or escaping: edge spaces, a tab, quotes, a backslash, a
    // leading # and non-ASCII UTF-8.
    const std::string users[] = {"plain", "two words", " leading", "trailing\t", "\"quoted\"", "back\\slash", "#hash",
                                 "J\xc3\xb6rg M\xc3\xbcller"};
    for (const std::string& user : users) {
        SCOPED_TRACE(user);
        AccountSettings s;
        s.from = "f";
        s.server = "s";
        s.options.SetUser(user);
        s.options.trustFile = user;
        s.options.fromFullName = user;
        Parsed p = Parse(FormatAccountSettings(s));
        EXPECT_TRUE(p.problems.empty());
        EXPECT_EQ(p.settings.options.user, user);
        EXPECT_EQ(p.settings.options.trustFile, user);
        EXPECT_EQ(p.settings.options.fromFullName, user);
        // Setting a user turns the login on as ChooseLogin.
        EXPECT_EQ(p.settings.options.Login(), ChooseLogin);
    }
    // A line break inside a value cannot start a line of its own.
    AccountSettings s;
    s.from = "f";
    s.server = "s";
    // The line break is written as a space, so the value reads back as "me port 1" and no port is
    // set.
    s.options.SetUser("me\nport 1");
    Parsed p = Parse(FormatAccountSettings(s));
    EXPECT_EQ(p.settings.options.user, "me port 1");
    EXPECT_EQ(p.settings.options.port, std::nullopt);
}

TEST(AccountSettings, SettersChangeOnlyWhatDiffers)
{
    struct Case {
        const char* name;
        std::string before;
        void (*change)(AccountOptions&);
        std::string after;
    };
    // A port already written stays written even when set back to its default of 25. Setting a user
    // writes "auth on" unless a mechanism is already named. An empty user turns auth off and
    // removes the user line.
    const Case cases[] = {
        {"port set", "", [](AccountOptions& o) { o.SetPort(587); }, "port 587\n"},
        {"port back to 25 stays written", "port 587", [](AccountOptions& o) { o.SetPort(25); }, "port 25\n"},
        {"STARTTLS", "", [](AccountOptions& o) { o.SetSecurity(TransportSecurity::StartTls); }, "tls on\n"},
        {"TLS", "", [](AccountOptions& o) { o.SetSecurity(TransportSecurity::Tls); }, "tls on\ntls_starttls off\n"},
        {"TLS to STARTTLS", "tls on\ntls_starttls off",
         [](AccountOptions& o) { o.SetSecurity(TransportSecurity::StartTls); }, "tls on\ntls_starttls on\n"},
        {"TLS off", "tls on\ntls_starttls off", [](AccountOptions& o) { o.SetSecurity(TransportSecurity::None); },
         "tls off\ntls_starttls off\n"},
        {"a user turns the login on", "", [](AccountOptions& o) { o.SetUser("me"); }, "auth on\nuser me\n"},
        {"a named mechanism stays", "auth cram-md5", [](AccountOptions& o) { o.SetUser("me"); }, "auth cram-md5\nuser me\n"},
        {"no user turns it off", "auth plain\nuser me", [](AccountOptions& o) { o.SetUser(""); }, "auth off\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = Parse("f s\n" + c.before);
        c.change(p.settings.options);
        std::string written = FormatAccountSettings(p.settings);
        // An empty expectation means only the account line, with no line break.
        EXPECT_EQ(written, c.after.empty() ? "f s" : "f s\n" + c.after);
    }
}

TEST(AccountSettings, AnUnusualPortAndSecurityPairingIsWarnedAbout)
{
    using enum TransportSecurity;
    // Only 465 with StartTls and 587 with Tls give a warning; every other pairing, including 465
    // with no security, gives an empty string.
    EXPECT_EQ(PortSecurityWarning(465, StartTls),
              "Port 465 usually expects TLS from the start:\nchoose TLS, or port 587 for STARTTLS.");
    EXPECT_EQ(PortSecurityWarning(587, Tls), "Port 587 usually expects STARTTLS:\nchoose STARTTLS, or port 465 for TLS.");
    for (auto [port, security] : {std::pair{465, Tls}, {587, StartTls}, {25, None}, {25, StartTls}, {2525, Tls}, {465, None}})
        EXPECT_EQ(PortSecurityWarning(port, security), "") << port;
}

TEST(AccountSettings, SessionOptionsCarryTheAccount)
{
    Parsed p = Parse("me@example.org smtp.example.org\nport 465\ntls on\ntls_starttls off\nauth login\nuser me\n"
                     "tls_trust_file ~/ca.pem\ntls_fingerprint "
                     "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89");
    ASSERT_TRUE(p.problems.empty());
    ::setenv("HOME", "/home/someone", 1);
    // The password comes from the caller, not from the settings text.
    SessionOptions o = ToSessionOptions(p.settings, "secret");
    EXPECT_EQ(o.host, "smtp.example.org");
    EXPECT_EQ(o.port, 465);
    // No key sets a local address, so it stays empty.
    EXPECT_EQ(o.localAddress, "");
    EXPECT_EQ(o.security, TransportSecurity::Tls);
    // The leading ~ expands from HOME: "~/ca.pem" becomes "/home/someone/ca.pem".
    EXPECT_EQ(o.trustFile, "/home/someone/ca.pem");
    EXPECT_EQ(o.fingerprint.substr(0, 5), "AB:CD");
    EXPECT_EQ(o.login, Login);
    EXPECT_EQ(o.user, "me");
    EXPECT_EQ(o.password, "secret");
}

}  // namespace
