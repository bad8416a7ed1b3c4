// quillo-send as scripts run it: a process with arguments, standard input and a settings file,
// against real servers on loopback (aiosmtpd, npm's smtp-server with STARTTLS and logins) and a
// scripted peer for replies no real server gives on cue. Each failure ends with its sysexits
// status and one line on standard error.
#include "login_server.h"
#include "program_run.h"
#include "tests/mime/message_readers.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/node_smtp_server.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>

namespace quillo::test {
namespace {

using Peer = ScriptedPeer;
using Mailboxes = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kFrom = "me@example.org";
constexpr const char* kJo = "0170111@sms.example.net";
constexpr const char* kSam = "0170222@sms.example.net";

std::string Base64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class SendProgram : public ::testing::Test {
protected:
    void WriteFile(const std::string& name, const std::string& content)
    {
        std::ofstream(m_folder.Path() / name, std::ios::binary) << content;
    }
    // A settings file for a plain server on loopback: the two words, then the port.
    void PlainSettings(int port, const std::string& more = "")
    {
        WriteFile("quillo.cfg", std::string(kFrom) + " 127.0.0.1\nport " + std::to_string(port) + "\n" + more);
    }
    ProgramRun Run(std::vector<std::string> arguments, const std::string& input = "",
                   std::vector<std::string> environment = {})
    {
        return RunQuilloSend({std::move(arguments), input, std::move(environment), m_folder.Path()});
    }
    // What Python's email reads in a message, with both its policies; empty when all agrees.
    std::string ReadBackMessage(const std::string& stored, const Expectations& expected)
    {
        return ReadBack(stored, expected, m_folder.Path(), kPythonDefault | kPythonCompat32);
    }

    TempFolder m_folder{"quillo-send-test"};
};

TEST_F(SendProgram, SendsTheWindowsMailFromArgumentsAndFromStandardInput)
{
    SmtpSink sink;
    PlainSettings(sink.Port());
    WriteFile("recipients.txt", "# the team\r\nJo Smith <0170111@sms.example.net>\r\n0170999@sms.example.net\r\n");

    const ProgramRun fromArguments = Run({"-s", "Train", "-m", "Running late, at 6.", "JO SMITH", kSam});
    EXPECT_EQ(fromArguments.status, 0) << fromArguments.err;
    EXPECT_EQ(fromArguments.out + fromArguments.err, "");
    // Standard input as echo and here-documents give it: the last line end is no part of the text.
    const ProgramRun fromInput = Run({"--subject=Home", kSam}, "Back at 6.\n.Dot at the start\n\n");
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out + fromInput.err, "");

    ASSERT_TRUE(sink.WaitForMessages(2));
    const auto messages = sink.Messages();
    EXPECT_EQ(messages[0].mailFrom, kFrom);
    EXPECT_EQ(messages[0].rcptTos, (std::vector<std::string>{kJo, kSam, kFrom}));
    EXPECT_EQ(messages[1].rcptTos, (std::vector<std::string>{kSam, kFrom}));

    Expectations first;
    first.Addresses("From", {{"", kFrom}});
    first.Addresses("To", {{"Jo Smith", kJo}, {"", kSam}});
    first.Absent("Cc");
    first.Absent("Bcc");
    first.Header("Subject", "Train");
    first.Header("X-Mailer", "Quillo Version 1.0");
    first.Date(std::time(nullptr));
    first.Leaves(1);
    first.Leaf(0, "text/plain", "Running late, at 6.\r\n");
    EXPECT_EQ(ReadBackMessage(messages[0].data, first), "") << messages[0].data;

    Expectations second;
    second.Addresses("To", {{"", kSam}});
    second.Header("Subject", "Home");
    second.Leaf(0, "text/plain", "Back at 6.\r\n.Dot at the start\r\n");
    EXPECT_EQ(ReadBackMessage(messages[1].data, second), "") << messages[1].data;
}

// A plain account greets with EHLO as msmtp does, so a server with PIPELINING takes the whole
// envelope in one read: one round trip, not one per command.
TEST_F(SendProgram, PlainSendsPipelineTheEnvelope)
{
    NodeSmtpServer server({});
    PlainSettings(server.Port());
    const ProgramRun run = Run({"-m", "x", kJo, kSam});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(server.WaitForMessages(1));
    std::vector<std::string> reads;
    for (const NodeSmtpServer::Chunk& chunk : server.Received())
        reads.push_back(chunk.text);
    ASSERT_GE(reads.size(), 4u);  // EHLO, the envelope, the message (in one read or more), QUIT
    EXPECT_EQ(reads[0].rfind("EHLO ", 0), 0u) << reads[0];
    EXPECT_EQ(reads[1], std::string("MAIL FROM:<") + kFrom + ">\r\nRCPT TO:<" + kJo + ">\r\nRCPT TO:<" + kSam
                            + ">\r\nRCPT TO:<" + kFrom + ">\r\nDATA\r\n");
    EXPECT_EQ(reads.back(), "QUIT\r\n");
}

// A mail made by Python's email package, piped whole as tools that call sendmail -t pipe it:
// names in encoded words, a long Subject folded over lines, a Bcc that goes to the envelope only,
// and a body in quoted-printable.
TEST_F(SendProgram, ReadsRecipientsAndSubjectFromAPipedMail)
{
    const std::string subject = "St\xc3\xb6rung auf web-01: Datentr\xc3\xa4ger /var zu 97 % voll, bitte bald aufr\xc3\xa4umen";
    const std::string text = "Disk /var at 97 % \xe2\x80\x93 clean up.";
    WriteFile("make_mail.py",
              "import sys\n"
              "from email.message import EmailMessage\n"
              "from email.headerregistry import Address\n"
              "m = EmailMessage()\n"
              "m['From'] = 'monitor@web-01.example'\n"
              "m['To'] = [Address('J\xc3\xb6 Smith', addr_spec='" + std::string(kJo) + "'), '" + kSam + "']\n"
              "m['Cc'] = 'Ops Team <ops@example.org>'\n"
              "m['Bcc'] = 'audit@example.org'\n"
              "m['Subject'] = '" + subject + "'\n"
              "m.set_content('" + text + "\\n', cte='quoted-printable')\n"
              "sys.stdout.buffer.write(bytes(m))\n");
    std::string piped;
    if (FILE* p = ::popen(("/usr/bin/python3 '" + (m_folder.Path() / "make_mail.py").string() + "'").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            piped.append(buffer, n);
        ::pclose(p);
    }
    ASSERT_NE(piped.find("\n "), std::string::npos) << "the Subject should come folded:\n" << piped;
    ASSERT_NE(piped.find("=?utf-8?"), std::string::npos) << piped;

    SmtpSink sink;
    PlainSettings(sink.Port());
    const ProgramRun run = Run({"-t"}, piped);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(sink.WaitForMessages(1));
    const auto message = sink.Messages().front();
    EXPECT_EQ(message.mailFrom, kFrom);
    EXPECT_EQ(message.rcptTos, (std::vector<std::string>{kJo, kSam, "ops@example.org", "audit@example.org", kFrom}));
    Expectations expected;
    expected.Addresses("From", {{"", kFrom}});
    expected.Addresses("To", {{"J\xc3\xb6 Smith", kJo}, {"", kSam}});
    expected.Addresses("Cc", {{"Ops Team", "ops@example.org"}});
    expected.Absent("Bcc");
    expected.Header("Subject", subject);
    expected.Leaf(0, "text/plain", text + "\r\n");
    EXPECT_EQ(ReadBackMessage(message.data, expected), "") << message.data;
}

TEST_F(SendProgram, DryRunPrintsTheMessageAndConnectsNowhere)
{
    Peer peer({Peer::Send("220 ready\r\n")});
    PlainSettings(peer.Port());
    WriteFile("recipients.txt", "\"Smith, Jo\" <0170111@sms.example.net>\n");
    const ProgramRun run = Run({"--dry-run", "-s", "Caf\xc3\xa9", "smith, jo"}, ".5 l milk\nand bread\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(peer.Connected());
    Expectations expected;
    expected.Addresses("From", {{"", kFrom}});
    expected.Addresses("To", {{"Smith, Jo", kJo}});
    expected.Absent("Bcc");
    expected.Header("Subject", "Caf\xc3\xa9");
    expected.Header("X-Mailer", "Quillo Version 1.0");
    expected.Leaf(0, "text/plain", ".5 l milk\nand bread\n");
    EXPECT_EQ(ReadBackMessage(run.out, expected), "") << run.out;
}

// Without -C and without quillo.cfg in the current folder, the settings (and the recipients
// beside them) are those of the folder the desktop's menu entry starts the window in.
TEST_F(SendProgram, TakesTheDesktopsSettingsFolderWhenTheCurrentOneHasNone)
{
    const auto settingsIn = [this](const std::filesystem::path& folder, const std::string& from) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "quillo.cfg") << from << " 127.0.0.1\n";
        std::ofstream(folder / "recipients.txt") << "Ops <ops@sms.example.net>\n";
    };
    const auto fromOf = [this](std::vector<std::string> environment) {
        const ProgramRun run = Run({"--dry-run", "-m", "x", "ops"}, "", std::move(environment));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("To: Ops <ops@sms.example.net>\n"), std::string::npos) << run.out;
        const std::size_t at = run.out.find("From: ");
        return at == std::string::npos ? std::string() : run.out.substr(at + 6, run.out.find('\n', at) - at - 6);
    };
    settingsIn(m_folder.Path() / ".config" / "quillo", "home@example.org");
    EXPECT_EQ(fromOf({}), "home@example.org");
    settingsIn(m_folder.Path() / "xdg" / "quillo", "xdg@example.org");
    EXPECT_EQ(fromOf({"XDG_CONFIG_HOME=" + (m_folder.Path() / "xdg").string()}), "xdg@example.org");
    EXPECT_EQ(fromOf({"XDG_CONFIG_HOME=relative/xdg"}), "home@example.org");  // only an absolute one counts
    settingsIn(m_folder.Path(), "here@example.org");
    EXPECT_EQ(fromOf({}), "here@example.org");
}

struct Refusal {
    const char* what;
    std::string settings;  // quillo.cfg; empty: no file at all
    std::vector<std::string> arguments;
    std::string input;
    int status;
    const char* says;  // part of the one line on standard error
};

// Everything that is refused before a connection is opened, or at the connection itself.
TEST_F(SendProgram, RefusesBeforeSendingWithTheStatusOfEachFault)
{
    Peer peer({Peer::Send("220 ready\r\n")});
    const int closedPort = [] {
        Peer gone({});
        return gone.Port();
    }();
    const std::string good = std::string(kFrom) + " 127.0.0.1\nport " + std::to_string(peer.Port()) + "\n";
    const Refusal refusals[] = {
        {"unknown option", good, {"--colour", kJo}, "x", 64, "unknown option --colour"},
        {"option without value", good, {kJo, "-s"}, "x", 64, "-s needs a value"},
        {"-m with -t", good, {"-t", "-m", "x"}, "", 64, "-m and -t"},
        {"unknown name", good, {"Nobody Known"}, "x", 64, "unknown recipient \"Nobody Known\""},
        {"no recipient", good, {}, "x", 64, "no recipient: name at least one"},
        {"no recipient in the piped mail", good, {"-t"}, "Subject: x\n\ntext", 64, "give the piped mail a To field"},
        {"too long", good, {kJo}, std::string(81, 'x'), 65, "81 characters, more than 80"},
        {"too long for a set limit", good, {"--max-length", "5", kJo}, "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", 65,
         "6 characters, more than 5"},
        {"8-bit address", good, {"j\xc3\xb6@example.org"}, "x", 65, "8-bit"},
        {"text not UTF-8", good, {kJo}, "caf\xe9", 65, "not UTF-8"},
        {"piped multipart", good, {"-t"},
         "To: a@example.org\nContent-Type: multipart/mixed; boundary=x\n\n--x\n", 65, "-t reads plain text only"},
        {"no settings file", "", {kJo}, "x", 78, "no settings file: neither quillo.cfg in the current folder nor "},
        {"no such settings file", good, {"-C", "other.cfg", kJo}, "x", 78,
         "cannot read the settings file other.cfg: No such file or directory"},
        {"no From", "   \n", {kJo}, "x", 78, "names no From address"},
        {"bad value", good + "tls maybe\n", {kJo}, "x", 78, "quillo.cfg, line 3: tls must be on or off"},
        {"login without user", good + "auth on\n", {kJo}, "x", 78, "names no user"},
        {"login without password", good + "auth on\nuser me\n", {kJo}, "x", 78, "no password for me at 127.0.0.1"},
        {"host unknown", std::string(kFrom) + " no-such-host..invalid\n", {kJo}, "x", 68,
         "connect to no-such-host..invalid port 25: "},
        {"connection refused", std::string(kFrom) + " 127.0.0.1\nport " + std::to_string(closedPort) + "\n", {kJo}, "x", 69,
         "connection refused"},
    };
    for (const Refusal& r : refusals) {
        std::filesystem::remove(m_folder.Path() / "quillo.cfg");
        if (!r.settings.empty())
            WriteFile("quillo.cfg", r.settings);
        const ProgramRun run = Run(r.arguments, r.input);
        EXPECT_EQ(run.status, r.status) << r.what << ": " << run.err;
        EXPECT_EQ(LineCount(run.err), 1u) << r.what << ": " << run.err;
        EXPECT_EQ(run.err.rfind("quillo-send: ", 0), 0u) << r.what << ": " << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << r.what << ": " << run.err;
        EXPECT_EQ(run.out, "") << r.what;
    }
    // A settings file named through a link that leaves its folder is not followed (the window's
    // rule, so that a link planted in a shared folder cannot point the sender elsewhere).
    TempFolder elsewhere("quillo-send-elsewhere");
    std::ofstream(elsewhere.Path() / "quillo.cfg") << good;
    std::filesystem::create_directory(m_folder.Path() / "etc");
    std::filesystem::create_symlink(elsewhere.Path() / "quillo.cfg", m_folder.Path() / "etc" / "quillo.cfg");
    const ProgramRun linked = Run({"-C", "etc/quillo.cfg", "-m", "x", kJo});
    EXPECT_EQ(linked.status, 78);
    EXPECT_EQ(linked.err, "quillo-send: cannot read the settings file etc/quillo.cfg: a link that leaves its folder is not followed\n");
    EXPECT_FALSE(peer.Connected());
}

struct Conversation {
    const char* what;
    Script script;
    int status;
    const char* says;
};

// The server's side of a failure decides the status: a temporary refusal may be tried again, a
// permanent one not; silence and a dropped connection are temporary; nonsense is a protocol error.
TEST_F(SendProgram, ServerFailuresEndWithTheirSysexitsStatus)
{
    const auto greet = std::vector<Peer::Step>{Peer::Send("220 peer ready\r\n")};
    const auto ok = Peer::Answer("250 ok\r\n");
    const auto bye = Peer::Answer("221 bye\r\n");
    const auto data = Steps({Peer::Answer("354 go\r\n"), {Peer::ReadUntil("\r\n.\r\n"), Peer::Send("250 queued\r\n")}});
    const Conversation conversations[] = {
        {"a server without EHLO", Steps({greet, Peer::Answer("502 5.5.1 unknown command\r\n"), ok, ok, ok, ok, data, bye}), 0,
         ""},
        {"busy greeting", Steps({{Peer::Send("421 4.3.2 too busy\r\n")}, bye}), 75,
         "greeting: the server replied \"421 4.3.2 too busy\""},
        {"refused greeting", Steps({{Peer::Send("554 no service\r\n")}, bye}), 69, "greeting: the server replied \"554"},
        {"greylisted sender", Steps({greet, ok, Peer::Answer("451 4.7.1 try again later\r\n"), bye}), 75,
         "MAIL FROM: the server replied \"451 4.7.1 try again later\""},
        {"unknown recipient", Steps({greet, ok, ok, Peer::Answer("550 5.1.1 no such user\r\n"), bye}), 69,
         "RCPT TO: the server replied \"550 5.1.1 no such user\""},
        {"relaying denied", Steps({greet, ok, ok, Peer::Answer("554 5.7.1 relaying denied\r\n"), bye}), 69,
         "the server refused to relay"},
        {"login wanted", Steps({greet, ok, Peer::Answer("530 5.7.0 authentication required\r\n"), bye}), 77,
         "requires a login"},
        {"wrong code to DATA", Steps({greet, ok, ok, ok, ok, Peer::Answer("250 what data\r\n"), bye}), 76,
         "DATA: the server replied \"250 what data\""},
        // Pipelined: the early 250 is no answer to the end of data, and the refusal no answer to QUIT.
        {"an early 250 with the 354",
         Steps({greet, Peer::Answer("250-peer\r\n250 PIPELINING\r\n"),
                {Peer::ReadUntil("DATA\r\n"), Peer::Send("250 ok\r\n250 ok\r\n250 ok\r\n354 go\r\n250 2.0.0 queued\r\n"),
                 Peer::ReadUntil("\r\n.\r\n"), Peer::Send("554 5.7.1 message rejected\r\n")},
                bye}),
         76, "quillo-send: DATA: the server replied before it had the message: \"250 2.0.0 queued\"; the session was "
             "ended, and the message was not sent\n"},
        {"garbage greeting", Steps({{Peer::Send("hello there\r\n")}, bye}), 76, "greeting: the server replied \"hello there\""},
        {"silence after EHLO", Steps({greet, {Peer::ReadLine()}}), 75, "EHLO: no reply within 1 s"},
        {"dropped connection", Steps({greet, ok, {Peer::ReadLine(), Peer::Close()}}), 75, "MAIL FROM: no reply"},
    };
    for (const Conversation& c : conversations) {
        Peer peer(c.script, std::chrono::seconds(5));
        PlainSettings(peer.Port());
        const ProgramRun run = Run({"--timeout", "1", "-m", "hi", kJo});
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_EQ(LineCount(run.err), c.status == 0 ? 0u : 1u) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        EXPECT_TRUE(peer.Connected()) << c.what;
    }
}

// --timeout bounds every wait: the silence before a reply, a reply that trickles one byte every
// half second (as a whole), a TLS handshake the server does not answer (temporary, as any wait),
// and the QUIT after the failure gets a few seconds at most. The line names the wait that ran out.
TEST_F(SendProgram, TimeoutBoundsEveryWaitAndTheLineNamesIt)
{
    Script trickle = {Peer::Send("220 ready\r\n"), Peer::ReadLine(), Peer::Send("250-")};
    for (int i = 0; i < 60; ++i) {
        trickle.push_back(Peer::Pause(500));
        trickle.push_back(Peer::Send("x"));
    }
    const struct {
        const char* what;
        Script script;
        std::string settings;
        const char* line;
    } cases[] = {
        {"a reply that trickles", trickle, "", "quillo-send: EHLO: the reply did not end within 3 s\n"},
        {"a silent TLS handshake", {Peer::Pause(30000)}, "tls on\ntls_starttls off\n",
         "quillo-send: TLS handshake: the connection could not be secured: the server did not answer the TLS "
         "handshake (no reply within 3 s)\n"},
    };
    for (const auto& c : cases) {
        Peer peer(c.script, std::chrono::seconds(40));
        PlainSettings(peer.Port(), c.settings);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = Run({"--timeout", "3", "-m", "hi", kJo});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.what;
        EXPECT_EQ(run.status, 75) << c.what;
        EXPECT_EQ(run.err, c.line) << c.what;
    }
}

class SendProgramTls : public SendProgram {
protected:
    static constexpr const char* kUser = "me@example.org";
    static constexpr const char* kPassword = "correct horse battery";

    NodeSmtpServer::Options ServerOptions() const { return LoginServerOptions(m_certificates, kUser, kPassword); }
    void TlsSettings(int port, const std::string& auth, const std::string& more = "")
    {
        WriteFile("quillo.cfg", std::string(kFrom) + " localhost\nport " + std::to_string(port) + "\ntls on\n"
                                "tls_trust_file " + m_certificates.TrustFile() + "\nauth " + auth + "\nuser " + kUser + "\n" + more);
    }

    TestCertificates m_certificates;
};

// --verbose shows the whole conversation, the login with it, but never the password: neither as
// it is nor in the base64 forms the mechanisms send.
TEST_F(SendProgramTls, VerboseShowsTheConversationWithThePasswordMasked)
{
    NodeSmtpServer server(ServerOptions());
    const std::string plainPayload = Base64(std::string("\0", 1) + kUser + std::string("\0", 1) + kPassword);
    for (const char* mechanism : {"plain", "login"}) {
        TlsSettings(server.Port(), mechanism);
        const ProgramRun run = Run({"-v", "-s", "Alert", "-m", "web-01 is down", kJo}, "",
                                   {"QUILLO_PASSWORD_COMMAND=printf '%s\\n' '" + std::string(kPassword) + "'"});
        EXPECT_EQ(run.status, 0) << mechanism << ":\n" << run.err;
        for (const char* line : {"--> EHLO ", "--> STARTTLS", "<-- 220", "--> AUTH ", "<-- 235", "--> MAIL FROM:<me@example.org>",
                                 "--> Subject: Alert", "--> web-01 is down", "--> QUIT"})
            EXPECT_NE(run.err.find(line), std::string::npos) << mechanism << " lacks " << line << ":\n" << run.err;
        EXPECT_NE(run.err.find("********"), std::string::npos) << run.err;
        for (const std::string& secret : {std::string(kPassword), plainPayload, Base64(kPassword)})
            EXPECT_EQ((run.out + run.err).find(secret), std::string::npos) << mechanism << " shows " << secret;
    }
    ASSERT_TRUE(server.WaitForMessages(2));
    for (const StoredMessage& message : server.Messages()) {
        EXPECT_TRUE(message.secure);
        EXPECT_EQ(message.user, kUser);
        EXPECT_EQ(message.rcptTos, (std::vector<std::string>{kJo, kFrom}));
        EXPECT_NE(message.data.find("\r\nweb-01 is down\r\n"), std::string::npos) << message.data;
    }
}

// The password of passwordeval, as msmtp's: the first line its command prints. A wrong one is a
// refused login (77), reported with the server's reply and never shown.
TEST_F(SendProgramTls, PasswordFromPasswordEvalAndARefusedLogin)
{
    NodeSmtpServer server(ServerOptions());
    WriteFile("secret.txt", std::string(kPassword) + "\nsecond line\n");
    TlsSettings(server.Port(), "on", "passwordeval cat secret.txt\n");
    const ProgramRun sent = Run({"-m", "from passwordeval", kJo});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.err, "");

    WriteFile("secret.txt", "wrong password\n");
    const ProgramRun refused = Run({"-v", "-m", "x", kJo});
    EXPECT_EQ(refused.status, 77) << refused.err;
    const std::string last = refused.err.substr(refused.err.rfind("quillo-send: "));
    EXPECT_NE(last.find("quillo-send: login: the server replied \"535"), std::string::npos) << last;
    EXPECT_NE(last.find("wrong user name or password"), std::string::npos) << last;
    EXPECT_EQ(refused.err.find("wrong password"), std::string::npos) << refused.err;

    // The command runs as from a shell: a pipeline whose writer is cut off ends quietly.
    const ProgramRun piped = Run({"-m", "from a pipeline", kJo}, "",
                                 {"QUILLO_PASSWORD_COMMAND=yes '" + std::string(kPassword) + "' | head -n 1"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");

    const ProgramRun failing = Run({"-m", "x", kJo}, "", {"QUILLO_PASSWORD_COMMAND=exit 3"});
    EXPECT_EQ(failing.status, 78) << failing.err;
    EXPECT_NE(failing.err.find("the password command failed (exit status 3)"), std::string::npos) << failing.err;

    ASSERT_TRUE(server.WaitForMessages(2));
    EXPECT_EQ(server.Messages().size(), 2u);
}

}  // namespace
}  // namespace quillo::test
