// quillo-send as scripts run it: a process with arguments, standard input and a settings file,
// against real servers on loopback (aiosmtpd, npm's smtp-server with STARTTLS and logins) and a
// scripted peer for replies no real server gives on cue. Each failure ends with its sysexits
// status and one line on standard error.
#include "login_server.h"
#include "program_run.h"
#include "app/core/gateway_status.h"
#include "tests/mime/message_readers.h"
#include "tests/smtp/test_connection.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/node_smtp_server.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include <signal.h>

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

// The value of a message's first Message-ID field as it stands on its line; empty when there is none.
std::string MessageIdOf(const std::string& message)
{
    const std::size_t at = message.find("\nMessage-ID: ");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + 13;
    return message.substr(start, message.find_first_of("\r\n", start) - start);
}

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
                   std::vector<std::string> environment = {}, int timeLimit = 60)
    {
        return RunQuilloSend({std::move(arguments), input, std::move(environment), m_folder.Path(), timeLimit});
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
    first.MessageId("example.org");
    first.Leaves(1);
    first.Leaf(0, "text/plain", "Running late, at 6.\r\n");
    EXPECT_EQ(ReadBackMessage(messages[0].data, first), "") << messages[0].data;

    Expectations second;
    second.Addresses("To", {{"", kSam}});
    second.Header("Subject", "Home");
    second.MessageId("example.org");
    second.Leaf(0, "text/plain", "Back at 6.\r\n.Dot at the start\r\n");
    EXPECT_EQ(ReadBackMessage(messages[1].data, second), "") << messages[1].data;
    // Each send has its own.
    EXPECT_NE(MessageIdOf(messages[0].data), MessageIdOf(messages[1].data));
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
// a Message-ID that the mail keeps, and a body in quoted-printable.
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
              "m['Message-ID'] = '<alert-4711@web-01.example>'\n"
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
    expected.Header("Message-ID", "<alert-4711@web-01.example>");  // a mail that has one keeps it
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
    expected.MessageId("example.org");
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
    const int closedPort = ClosedPort();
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
        // Names in Latin-1, where the mail would label them UTF-8: on the command line, in
        // recipients.txt and in a piped header.
        {"name not UTF-8", good, {"M\xfcller <m@x.org>"}, "x", 65, "the name \"M?ller\" of m@x.org is not UTF-8 text"},
        {"quoted name not UTF-8", good, {"-m", "x", kJo, "\"M\xfcller, Jo\" <m@x.org>"}, "", 65,
         "the name \"M?ller, Jo\" of m@x.org is not UTF-8 text"},
        {"book name not UTF-8", good, {"Jo M\xfcller"}, "x", 65, "the name \"Jo M?ller\" of jo@x.org is not UTF-8 text"},
        {"piped name not UTF-8", good, {"-t"}, "To: M\xfcller <m@x.org>\n\nx", 65,
         "the To field: a name holds 8-bit text that is not UTF-8"},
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
    WriteFile("recipients.txt", "Jo M\xfcller <jo@x.org>\n");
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

// Files the settings name or are that cannot be what they should are refused at once, with the
// reason, before any connection: a FIFO nobody writes to as the trust file (never waited on), a
// folder, and a settings file larger than the limit (never read in part).
TEST_F(SendProgram, FilesThatCannotBeSettingsAreRefusedAtOnce)
{
    Peer peer({Peer::Send("220 ready\r\n")});
    const std::string tls = std::string(kFrom) + " 127.0.0.1\nport " + std::to_string(peer.Port()) + "\ntls on\ntls_trust_file ";
    ASSERT_EQ(::mkfifo((m_folder.Path() / "trust.fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("trust.fifo", m_folder.Path() / "trust.pem");
    std::filesystem::create_directory(m_folder.Path() / "certs");
    // The settings past the first 64 KiB are what would count: a cut file would send to port 25.
    const std::string large = std::string(kFrom) + " 127.0.0.1\n" + std::string(73 * 1024, '#') + "\nport "
                              + std::to_string(peer.Port()) + "\n";
    const struct {
        const char* what;
        std::string settings, says;
    } refusals[] = {
        {"a FIFO", tls + "trust.fifo\n", "the settings cannot be used: the trust file trust.fifo is not a regular file"},
        {"a link to a FIFO", tls + "trust.pem\n", "the trust file trust.pem is not a regular file"},
        {"a folder", tls + "certs\n", "the trust file certs is not a regular file"},
        {"a large settings file", large, "cannot read the settings file: quillo.cfg is " + std::to_string(large.size())
                                             + " bytes, more than the 64 KiB a settings file may hold"},
    };
    for (const auto& r : refusals) {
        WriteFile("quillo.cfg", r.settings);
        const ProgramRun run = Run({"-m", "x", kJo}, "", {}, 40);
        EXPECT_EQ(run.status, 78) << r.what << ": " << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << r.what << ": " << run.err;
        EXPECT_EQ(LineCount(run.err), 1u) << r.what << ": " << run.err;
    }
    EXPECT_FALSE(peer.Connected());
}

// from_full_name gives the From header its name, encoded as it needs; a password line is never
// read, and said so once, pointing to the keyring.
TEST_F(SendProgram, TakesTheFromNameAndWarnsOfAPasswordLine)
{
    WriteFile("quillo.cfg", std::string(kFrom) + " 127.0.0.1  # my main account\nfrom_full_name \"Smith, J\xc3\xb6\"\n"
                            "password secret\n");
    const ProgramRun run = Run({"--dry-run", "-m", "x", kJo});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "quillo-send: warning: quillo.cfg has a password line, which is never read: store it in the "
                       "keyring (secret-tool store --label=quillo host 127.0.0.1 service smtp user USER), or name a command "
                       "that prints it in passwordeval or QUILLO_PASSWORD_COMMAND\n");
    Expectations expected;
    expected.Addresses("From", {{"Smith, J\xc3\xb6", kFrom}});
    EXPECT_EQ(ReadBackMessage(run.out, expected), "") << run.out;
}

// A day counted from today's local date, as the gateway directory writes it ("2026-12-13").
GatewayDate DayFromToday(int days)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const year_month_day day{sys_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday} + std::chrono::days{days}};
    return {int(day.year()), int(unsigned(day.month())), int(unsigned(day.day()))};
}

std::string DirectoryDate(const GatewayDate& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

struct GatewayCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string err;  // all of standard error
};

// A gateway that no longer delivers (in the shipped directory, or in gateways.txt beside the
// settings) is refused with its name and end date, unless --allow-retired; one that stops within
// 90 days is warned about and still sent to.
TEST_F(SendProgram, RetiredGatewaysAreRefusedAndNearEndsWarnedAbout)
{
    SmtpSink sink;
    PlainSettings(sink.Port());
    const auto gateway = [](const char* id, int endsInDays) {
        return std::string("gateway ") + id + " \"" + id + " Mobile\" US \"{number}@" + id + ".example\" any unknown retired:"
               + DirectoryDate(DayFromToday(endsInDays)) + " \"\"\n";
    };
    WriteFile("gateways.txt", gateway("gone", -1) + gateway("today", 0) + gateway("soon", 90) + gateway("later", 91));
    const std::string att = "5551234567@txt.att.net";
    const std::string attEnd = "quillo-send: 5551234567@txt.att.net: the gateway AT&T (SMS) stopped delivering on 17 June 2025";
    const std::string ends = " stopped delivering on ";
    const GatewayCase cases[] = {
        {"shipped, ended", {"-m", "x", kJo, att}, "", 69, attEnd + "; --allow-retired sends anyway\n"},
        {"shipped, no date", {"-m", "x", "5551234567@messaging.sprintpcs.com"}, "", 69,
         "quillo-send: 5551234567@messaging.sprintpcs.com: the gateway Sprint has stopped delivering; --allow-retired sends "
         "anyway\n"},
        {"ended yesterday", {"-m", "x", "1@gone.example"}, "", 69,
         "quillo-send: 1@gone.example: the gateway gone Mobile" + ends + FormatGatewayDate(DayFromToday(-1))
             + "; --allow-retired sends anyway\n"},
        {"ends today", {"-m", "x", "1@today.example"}, "", 69,
         "quillo-send: 1@today.example: the gateway today Mobile" + ends + FormatGatewayDate(DayFromToday(0))
             + "; --allow-retired sends anyway\n"},
        {"a Cc of a piped mail", {"-t"}, "To: " + std::string(kJo) + "\nCc: Jo <" + att + ">\n\nx", 69,
         attEnd + "; --allow-retired sends anyway\n"},
        {"a dry run", {"--dry-run", "-m", "x", att}, "", 69, attEnd + "; --allow-retired sends anyway\n"},
        {"allowed", {"--allow-retired", "-m", "x", att}, "", 0,
         "quillo-send: warning: " + attEnd.substr(13) + "; sending anyway (--allow-retired)\n"},
        {"ends in 90 days", {"-m", "x", "1@soon.example"}, "", 0,
         "quillo-send: warning: 1@soon.example: the gateway soon Mobile stops delivering on "
             + FormatGatewayDate(DayFromToday(90)) + " (in 90 days)\n"},
        {"ends in 91 days", {"-m", "x", "1@later.example"}, "", 0, ""},
        {"no gateway of the directory", {"-m", "x", kJo}, "", 0, ""},
    };
    std::size_t sent = 0;
    for (const GatewayCase& c : cases) {
        const ProgramRun run = Run(c.arguments, c.input);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.what;
        sent += c.status == 0 ? 1 : 0;
    }
    ASSERT_TRUE(sink.WaitForMessages(sent));
    EXPECT_EQ(sink.Messages().size(), sent);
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

// Only the first line is the password, and all of it: a NUL byte in it would cut it short.
TEST_F(SendProgramTls, PasswordCommandOutputThatHoldsNoWholePassword)
{
    NodeSmtpServer server(ServerOptions());
    TlsSettings(server.Port(), "on");
    const std::string password(kPassword);
    const struct {
        std::string command;
        int status;
        const char* says;
    } cases[] = {
        {"printf '%s\\0tail\\n' '" + password + "'", 78, "the password command's first line holds a NUL byte"},
        {"printf '%s\\0' '" + password + "'", 78, "holds a NUL byte"},
        {"printf '\\0%s\\n' '" + password + "'", 78, "holds a NUL byte"},
        {"printf '%s\\r\\n\\0 not this line\\n' '" + password + "'", 0, ""},
        {"printf '\\n%s\\n' '" + password + "'", 78, "the password command printed no password"},
    };
    int sent = 0;
    for (const auto& c : cases) {
        const ProgramRun run = Run({"-m", "x", kJo}, "", {"QUILLO_PASSWORD_COMMAND=" + c.command});
        EXPECT_EQ(run.status, c.status) << c.command << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.command << ": " << run.err;
        sent += c.status == 0;
    }
    ASSERT_TRUE(server.WaitForMessages(sent));
    EXPECT_EQ(server.Messages().size(), static_cast<std::size_t>(sent));
}

// Whether a process still runs; a zombie that only waits to be reaped does not. Waits up to two
// seconds for it to go.
bool StillRuns(pid_t pid)
{
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z')
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class PasswordCommandTime : public SendProgramTls {
protected:
    // quillo-send, given 40 s, with a password command that writes the id of a process it starts
    // to pid.txt. Whether that process still ran afterwards is kept; it is ended in any case.
    ProgramRun RunCommand(const std::string& command)
    {
        const ProgramRun run =
            RunQuilloSend({{"-m", "x", kJo}, "", {"QUILLO_PASSWORD_COMMAND=" + command}, m_folder.Path(), 40});
        long pid = 0;
        std::ifstream(m_folder.Path() / "pid.txt") >> pid;
        EXPECT_GT(pid, 0);
        m_leftRunning = pid > 0 && StillRuns(static_cast<pid_t>(pid));
        if (m_leftRunning)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        return run;
    }

    NodeSmtpServer m_server{ServerOptions()};
    bool m_leftRunning = false;
};

// The password command has 30 s. A child it leaves in the background, holding its output open,
// holds nothing up: the command has ended, its first line is the password, and the child is ended
// with its process group.
TEST_F(PasswordCommandTime, ACommandThatLeavesAChildRunningStillSends)
{
    TlsSettings(m_server.Port(), "on");
    const ProgramRun run = RunCommand("echo '" + std::string(kPassword) + "'; sleep 600 & echo $! > pid.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(m_leftRunning);
    EXPECT_TRUE(m_server.WaitForMessages(1));
}

// A command that has not ended after 30 s is ended, its whole process group with it, and refused.
TEST_F(PasswordCommandTime, ACommandThatDoesNotEndIsEndedAndRefused)
{
    TlsSettings(m_server.Port(), "on");
    const ProgramRun run = RunCommand("echo $$ > pid.txt; echo '" + std::string(kPassword) + "'; exec sleep 600");
    EXPECT_EQ(run.status, 78) << run.err;
    EXPECT_EQ(run.err, "quillo-send: the password command did not finish within 30 s, and was ended\n");
    EXPECT_FALSE(m_leftRunning);
    EXPECT_TRUE(m_server.Messages().empty());
}

}  // namespace
}  // namespace quillo::test
