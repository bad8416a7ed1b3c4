/*
 * Drives RunSendCommand, and PerformTest for accounts, against local servers, checking what
 * reaches the wire and the single message box the user sees. SendCommandTest fills a recipient
 * list and points the globals g_smtpServer, g_fromAddress and g_accountOptions at a ScriptedPeer,
 * an SmtpSink or a bare LoopbackListener, whose port goes into g_accountOptions before each send.
 * Its box hook also records what the peer had received when the box appeared, so a test can tell
 * commands sent before the report from those sent after it. AccountSendTest adds a TLS server with
 * certificates made for the run and a password prompt fed from m_answers, and AccountKeyringTest
 * reuses it against a Secret Service. Each TearDown clears the globals, hooks and kept passwords,
 * so the next test starts unconfigured.
 */
#include "app/send_command.h"
#include "app/recipient_file.h"

#include "app/account_session.h"
#include "app/core/account_password.h"
#include "app/password_dlg.h"
#include "app/settings_file.h"
#include "mime/mail_message.h"
#include "platform/ui/combo_box.h"
#include "smtp/smtp_connection.h"
#include "shell_fixture.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/node_smtp_server.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_certificates.h"
#include "tests/mime/message_readers.h"

#include <cstdio>
#include <cstdlib>

namespace quillo::test {
namespace {

using Peer = ScriptedPeer;

// The sender, the selected recipient and the one-line text shared by the scripted sends.
// DataLineCount depends on these same values.
constexpr const char* kFrom = "me@example.org";
constexpr const char* kPhone = "0170123456@sms.example.net";
constexpr const char* kText = "See you at 8";

class SendCommandTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The server name is fixed here, and each test sets only the port of whatever it starts.
        g_smtpServer = "127.0.0.1";
        g_fromAddress = kFrom;
        m_recipients.AddString(kPhone);
        // The list sorts its entries, so SelectPhone finds kPhone by its text rather than assuming
        // an index.
        m_recipients.AddString("other@sms.example.net");
        SelectPhone();
        // Records, with each box, what the server had received when it was shown.
        SetMessageBoxHook([this](const MessageBoxRecord& box) {
            m_boxes.push_back(box);
            // m_peer is null in tests that use a sink or a listener, and those record an empty
            // string.
            m_receivedAtBox = m_peer ? m_peer->Received() : std::string();
            return IDOK;
        });
    }

    void TearDown() override
    {
        // The globals outlive the fixture. Without this reset the next test would inherit this
        // test's server, sender and port.
        g_smtpServer.clear();
        g_fromAddress.clear();
        g_accountOptions = {};
        // An empty hook removes the password prompt that AccountSendTest installs.
        SetPasswordPromptHook({});
        ShellTest::TearDown();
    }

    void SelectPhone()
    {
        // Every entry is compared, and kPhone is listed once, so exactly one entry ends up
        // selected.
        for (int i = 0; i < m_recipients.GetCount(); ++i) {
            if (m_recipients.GetLBText(i) == kPhone)
                m_recipients.SetCurSel(i);
        }
    }

    // Sends against a scripted peer; returns the one box shown.
    MessageBoxRecord SendTo(std::vector<Peer::Step> script)
    {
        // Replacing m_peer destroys any earlier peer. The new peer's port goes into the options
        // before the send.
        m_peer = std::make_unique<Peer>(std::move(script));
        g_accountOptions.port = m_peer->Port();
        // {5000} is the reply timeout, in the same form that Send below passes as replyTimeout.
        RunSendCommand(m_owner, m_recipients, "Hi", kText, {5000});
        // Waiting for the client to close puts the whole conversation, QUIT included, into
        // Received before the checks.
        EXPECT_TRUE(m_peer->WaitUntilClientCloses());
        EXPECT_EQ(m_boxes.size(), 1u);
        // Returns an empty record when no box appeared, so the caller's checks fail instead of
        // reading an empty vector.
        return m_boxes.empty() ? MessageBoxRecord{} : m_boxes.back();
    }

    CComboBox m_recipients;
    std::unique_ptr<Peer> m_peer;
    std::string m_receivedAtBox;
};

// Joins the script pieces in order, so a row reads like the conversation: greeting, replies,
// goodbye.
std::vector<Peer::Step> Script(std::initializer_list<std::vector<Peer::Step>> pieces)
{
    std::vector<Peer::Step> script;
    for (const auto& piece : pieces)
        script.insert(script.end(), piece.begin(), piece.end());
    return script;
}

// Greet is sent unprompted, while Ok and Bye come from Peer::Answer, the server's reply to a
// command.
std::vector<Peer::Step> Greet() { return {Peer::Send("220 peer ready\r\n")}; }
std::vector<Peer::Step> Ok() { return Peer::Answer("250 ok\r\n"); }
std::vector<Peer::Step> Bye() { return Peer::Answer("221 bye\r\n"); }
// How many lines the client sends after DATA for the subject "Hi" and the one-line message the
// tests use: the header as the message composes it (with its empty line), the text and the final
// period.
std::size_t DataLineCount()
{
    // Builds the mail the way the test below shows the send does: kPhone in To, the sender in Bcc
    // for its own copy, the mailer name, the subject and the text.
    CMailMessage mail;
    mail.AppendRecipient(CMailAddress(kPhone), KindTo);
    mail.AppendRecipient(CMailAddress(kFrom), KindBcc);
    mail.mailerName = kMailerName;
    mail.sender = CMailAddress(kFrom);
    mail.subject = "Hi";
    mail.SetMessageText(kText);
    std::string header = mail.ComposeHeader();
    // One line for each newline of the header, which ends with its empty line, plus 2 for the
    // text's single line and the final period. This holds only while kText has no line end.
    return static_cast<std::size_t>(std::count(header.begin(), header.end(), '\n')) + 2;
}

// Accepts DATA, takes the whole message, then answers the end of data with reply.
std::vector<Peer::Step> DataThen(const std::string& reply)
{
    auto steps = Peer::Answer("354 go ahead\r\n");
    // Reads exactly that many lines before replying. Fewer would reply in the middle of the
    // message, and more would wait past its end.
    for (std::size_t i = DataLineCount(); i > 0; --i)
        steps.push_back(Peer::ReadLine());
    steps.push_back(Peer::Send(reply));
    return steps;
}

TEST_F(SendCommandTest, NoRecipientSelectedOpensNoConnection)
{
    // Nothing accepts this listener's connections. It only shows whether a connection was
    // attempted.
    LoopbackListener listener;
    CComboBox emptyEntry;
    // Selecting an empty entry must count as no recipient, the same as having nothing selected.
    emptyEntry.AddString("");
    emptyEntry.AddString("x@y");
    emptyEntry.SetCurSel(0);
    ASSERT_EQ(emptyEntry.GetLBText(0), "");
    CComboBox noSelection;
    noSelection.AddString("x@y");

    // Both lists must give the same box, and neither send may connect.
    for (const CComboBox* list : {&noSelection, &emptyEntry}) {
        m_boxes.clear();
        g_accountOptions.port = listener.Port();
        RunSendCommand(m_owner, *list, "s", "m", {2000});
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "No Recipient Selected!");
        EXPECT_EQ(m_boxes[0].caption, "Recipient Selection Error");
        EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
        EXPECT_EQ(m_boxes[0].owner, &m_owner);
    }
    // Checked once after both sends: no connection is waiting on the listener.
    EXPECT_FALSE(listener.ConnectionPending());
}

TEST_F(SendCommandTest, ARecipientLineInAnotherEncodingIsRefusedBeforeAnyConnection)
{
    // A Latin-1 line of the recipient file, as loaded from the file itself.
    WriteFile("recipients.txt", "m\xfcller@sms.example\n");
    CComboBox list;
    LoadRecipients(list, &m_owner);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetLBText(0), "m\xfcller@sms.example");  // the file's bytes
    SmtpSink sink;
    g_accountOptions.port = sink.Port();
    list.SetCurSel(0);
    // RunSendCommand returns false for this refusal. No timeout is passed, since no connection is
    // expected.
    EXPECT_FALSE(RunSendCommand(m_owner, list, "s", "m"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, kRecipientNotUtf8);
    EXPECT_EQ(m_boxes[0].caption, "Recipient Selection Error");
    EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
    // Nothing reached the server.
    EXPECT_FALSE(sink.WaitForMessages(1, std::chrono::milliseconds(200)));
}

TEST_F(SendCommandTest, NoServerAtAllAsksToCheckTheConnection)
{
    // Nothing listens on ClosedPort's port, and the box text must name that port.
    const int port = ClosedPort();
    g_accountOptions.port = port;
    RunSendCommand(m_owner, m_recipients, "s", "m", {2000});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Please check your Internet connection.\nNothing answers on port " + std::to_string(port)
                                   + " of the server; check the port.");
    EXPECT_EQ(m_boxes[0].caption, "Internet Connection Status");
    EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(m_boxes[0].owner, &m_owner);
}

// One row of the table below: the server's scripted side, the expected box text, and whether MAIL
// FROM went out.
struct Outcome {
    const char* name;
    std::vector<Peer::Step> script;
    std::string text;  // the box's text
    bool mailStarted;  // whether MAIL FROM was sent
};

// Each row: where the server ends the conversation, and what the user is told.
TEST_F(SendCommandTest, TheReportTellsTheTruth)
{
    const std::string failed = "Could not send SMS";
    const std::string check = "Please check your Internet connection.";
    // Ok answers are used in command order: HELO, MAIL, the recipient's RCPT, the sender's RCPT,
    // then DATA. "Closes after HELO" reads MAIL FROM and then hangs up, which is why that row has
    // MAIL started. For the odd bytes, the two bytes of é and the tab each become "?". The
    // overlong reply is cut to "553 " plus 196 characters, 200 in all.
    const Outcome outcomes[] = {
        {"closes without a word", {Peer::Close()}, check, false},
        // Silence where a greeting was due is what a server waiting for a TLS hello does.
        {"stays silent", {}, check + "\nThe server sent no greeting; if port {port} expects TLS from the start, choose TLS.",
         false},
        {"refuses the greeting", Script({{Peer::Send("554 no service\r\n")}, Bye()}), failed + "\n554 no service", false},
        {"refuses HELO", Script({Greet(), Peer::Answer("501 bad name\r\n"), Bye()}), failed + "\n501 bad name", false},
        // A refused transaction is reset (RSET) before the QUIT.
        {"refuses the recipient",
         Script({Greet(), Ok(), Ok(), Peer::Answer("550-mailbox\r\n550 5.1.1 no such user\r\n"), Ok(), Bye()}),
         failed + "\n550 5.1.1 no such user", true},
        {"refuses with odd bytes", Script({Greet(), Ok(), Peer::Answer("553 caf\xc3\xa9\tok\r\n"), Ok(), Bye()}),
         failed + "\n553 caf???ok", true},
        {"refuses at length",
         Script({Greet(), Ok(), Peer::Answer("553 " + std::string(300, 'y') + "\r\n"), Ok(), Bye()}),
         failed + "\n553 " + std::string(196, 'y'), true},
        {"refuses the sender", Script({Greet(), Ok(), Peer::Answer("553 sender refused\r\n"), Ok(), Bye()}),
         failed + "\n553 sender refused", true},
        {"closes after HELO", Script({Greet(), Ok(), {Peer::ReadLine(), Peer::Close()}}), failed, true},
        {"refuses the message", Script({Greet(), Ok(), Ok(), Ok(), Ok(), DataThen("554 5.7.1 spam\r\n"), Bye()}),
         failed + "\n554 5.7.1 spam\nThe server refused to relay the message; log in, or use your provider's server.", true},
        {"accepts the message", Script({Greet(), Ok(), Ok(), Ok(), Ok(), DataThen("250 queued\r\n"), Bye()}),
         "SMS Sent!", true},
    };
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        m_boxes.clear();
        // A fresh peer for each row, so every conversation starts on a new port with an empty
        // record.
        m_peer = std::make_unique<Peer>(outcome.script);
        g_accountOptions.port = m_peer->Port();
        // The reply timeout is also what ends the silent row, whose server never greets.
        RunSendCommand(m_owner, m_recipients, "Hi", kText, {3000});
        EXPECT_TRUE(m_peer->WaitUntilClientCloses());
        ASSERT_EQ(m_boxes.size(), 1u);
        std::string expected = outcome.text;
        // The silent row names the port, known only once the peer is up. "{port}" is 6 characters
        // long and is replaced by that port.
        if (std::size_t at = expected.find("{port}"); at != std::string::npos)
            expected.replace(at, 6, std::to_string(m_peer->Port()));
        EXPECT_EQ(m_boxes[0].text, expected);
        EXPECT_EQ(m_boxes[0].owner, &m_owner);
        // The expected caption and icon follow from the text: success, a connection problem (text
        // starting with check), or a sending error.
        if (outcome.text == "SMS Sent!") {
            EXPECT_EQ(m_boxes[0].caption, "SMS Sending Status Report");
            EXPECT_EQ(m_boxes[0].type, MB_ICONINFORMATION);
        } else if (outcome.text.rfind(check, 0) == 0) {
            EXPECT_EQ(m_boxes[0].caption, "Internet Connection Status");
            EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
        } else {
            EXPECT_EQ(m_boxes[0].caption, "SMS Sending Error");
            EXPECT_EQ(m_boxes[0].type, MB_ICONEXCLAMATION);
        }
        std::string received = m_peer->Received();
        // MAIL FROM appears exactly in the rows whose conversation got past HELO.
        EXPECT_EQ(received.find("MAIL FROM") != std::string::npos, outcome.mailStarted) << received;
    }
}

TEST_F(SendCommandTest, ARefusedRecipientEndsTheMailBeforeData)
{
    MessageBoxRecord box = SendTo(
        Script({Greet(), Ok(), Ok(), Peer::Answer("550 5.1.1 unknown\r\n"), Ok(), Bye()}));
    EXPECT_EQ(box.text, "Could not send SMS\n550 5.1.1 unknown");
    // No DATA follows a refused RCPT.
    EXPECT_EQ(m_peer->Received().find("DATA"), std::string::npos);
    // The refused transaction is reset at once; QUIT follows the report.
    EXPECT_NE(m_receivedAtBox.find("RSET\r\n"), std::string::npos);
    EXPECT_EQ(m_receivedAtBox.find("QUIT"), std::string::npos);
    EXPECT_NE(m_peer->Received().find("QUIT\r\n"), std::string::npos);
}

TEST_F(SendCommandTest, AnAcceptedSendPutsTheWholeMailOnTheWire)
{
    MessageBoxRecord box =
        SendTo(Script({Greet(), Ok(), Ok(), Ok(), Ok(), DataThen("250 queued\r\n"), Bye()}));
    EXPECT_EQ(box.text, "SMS Sent!");

    std::vector<std::string> lines = m_peer->Lines();
    ASSERT_GE(lines.size(), 5u);
    // Only the HELO prefix is checked, and the name after it is not pinned.
    EXPECT_EQ(lines[0].rfind("HELO ", 0), 0u);
    EXPECT_EQ(lines[1], "MAIL FROM:<me@example.org>\r\n");
    EXPECT_EQ(lines[2], "RCPT TO:<0170123456@sms.example.net>\r\n");
    EXPECT_EQ(lines[3], "RCPT TO:<me@example.org>\r\n");  // the sender's own copy
    EXPECT_EQ(lines[4], "DATA\r\n");

    std::string received = m_peer->Received();
    for (const char* expected : {"\r\nFrom: me@example.org\r\n", "\r\nTo: 0170123456@sms.example.net\r\n",
                                 "\r\nSubject: Hi\r\n", "\r\nX-Mailer: Quillo Version 1.0\r\n",
                                 "See you at 8\r\n.\r\n"})
        EXPECT_NE(received.find(expected), std::string::npos) << expected;
    EXPECT_EQ(received.find("Cc:"), std::string::npos);  // nor Bcc:
    // QUIT is sent only after the box, as with the refused recipient.
    EXPECT_EQ(m_receivedAtBox.find("QUIT"), std::string::npos);
    EXPECT_EQ(lines.back(), "QUIT\r\n");
}

TEST_F(SendCommandTest, ARealServerReceivesTheSms)
{
    // The sink keeps every message it receives together with its envelope. No timeout is passed,
    // so the default one applies.
    SmtpSink sink;
    g_accountOptions.port = sink.Port();
    // A line break followed by a line that starts with a period, which the body check below must
    // find unchanged after delivery.
    RunSendCommand(m_owner, m_recipients, "Dinner", "See you at 8.\n.Bring wine");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "SMS Sent!");
    ASSERT_TRUE(sink.WaitForMessages(1));
    SmtpSink::Message mail = sink.Messages().at(0);
    EXPECT_EQ(mail.mailFrom, kFrom);
    EXPECT_EQ(mail.rcptTos, (std::vector<std::string>{kPhone, kFrom}));
    EXPECT_EQ(mail.data.rfind("From: me@example.org\r\nTo: 0170123456@sms.example.net\r\n", 0), 0u);
    for (const char* expected : {"\r\nSubject: Dinner\r\n", "\r\nX-Mailer: Quillo Version 1.0\r\n"})
        EXPECT_NE(mail.data.find(expected), std::string::npos) << expected << "\n" << mail.data;
    // The sender's address appears nowhere after To:, so its copy travels only in the envelope.
    EXPECT_EQ(mail.data.find("me@example.org", mail.data.find("To:")), std::string::npos);
    // The text starts the body, right after the header's empty line, as typed: line ends made
    // CR LF, the leading period intact.
    const std::string body = "quoted-printable\r\n\r\nSee you at 8.\r\n.Bring wine\r\n";
    // Guards the substr below against data shorter than the expected body.
    ASSERT_GE(mail.data.size(), body.size());
    EXPECT_EQ(mail.data.substr(mail.data.size() - body.size()), body);
}

// A line with a name sends to its address alone; the To header carries the name, quoted or
// encoded as it needs, and reads back as that name and address.
TEST_F(SendCommandTest, ANamedRecipientIsSentToItsAddressUnderItsName)
{
    // A recipient line with the name and address the To header must read back as. An empty name
    // means a bare address.
    struct Case {
        const char* line;
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"5551234567@vtext.example", "", "5551234567@vtext.example"},
        {"Jo Smith <5551234567@vtext.example>", "Jo Smith", "5551234567@vtext.example"},
        {"\"Smith, Jo\" <5551234568@vtext.example>", "Smith, Jo", "5551234568@vtext.example"},
        {"\"Jo \\\"JJ\\\" Smith\" <1@x.example>", "Jo \"JJ\" Smith", "1@x.example"},
        {"  O'Brien (work)   <2@x.example>  ", "O'Brien (work)", "2@x.example"},
        {"Zo\xc3\xab \xc3\x9cnal <4917012345678@sms-gate.example>", "Zo\xc3\xab \xc3\x9cnal",
         "4917012345678@sms-gate.example"},
    };
    SmtpSink sink;
    g_accountOptions.port = sink.Port();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        m_boxes.clear();
        CComboBox list;
        // AddString returns the new entry's index, which becomes the selection.
        list.SetCurSel(list.AddString(c.line));
        RunSendCommand(m_owner, list, "Hi", kText);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "SMS Sent!");
        // The sink keeps messages across the loop, so case i is message i and the wait is for i +
        // 1 messages.
        ASSERT_TRUE(sink.WaitForMessages(i + 1));
        const SmtpSink::Message mail = sink.Messages().at(i);
        // The envelope carries the address alone, followed by the sender's copy.
        EXPECT_EQ(mail.rcptTos, (std::vector<std::string>{c.address, kFrom}));
        Expectations expected;
        expected.Addresses("To", {{c.name, c.address}});
        expected.Addresses("From", {{"", kFrom}});
        expected.Absent("Cc");
        // ReadBack returns an empty text when the data reads back as expected with both reader
        // flags given.
        EXPECT_EQ(ReadBack(mail.data, expected, m_folder, kPythonDefault | kPythonCompat32), "") << mail.data;
    }
}

}  // namespace
}  // namespace quillo::test

namespace quillo::test {
namespace {

// The user name is also the sender address, and the password is the one the test server accepts.
constexpr const char* kUser = "me@example.org";
constexpr const char* kPassword = "app password 1";

// The Send command with an account against npm's smtp-server speaking TLS, with certificates made
// for the run; the password is asked for through the test seam, which counts the questions.
class AccountSendTest : public SendCommandTest {
protected:
    // The certificates are made once for the suite and shared by every test and server in it.
    static void SetUpTestSuite() { s_certificates = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certificates.reset(); }

    void SetUp() override
    {
        SendCommandTest::SetUp();
        g_smtpServer = "localhost";
        SetPasswordPromptHook([this](const std::string& host, const std::string& user, SecretText& password) {
            m_questions.push_back(user + " at " + host);
            // Each question is recorded before this check, so cancelled questions count too. With
            // no answer left, the prompt reports a cancel.
            if (m_answers.empty())
                return false;
            password = m_answers.front();
            // Answers are used in order, one per question.
            m_answers.erase(m_answers.begin());
            return true;
        });
    }

    void TearDown() override
    {
        // Forgets the password kept for the run, so the next test is asked again.
        ForgetPasswordForRun("localhost", kUser);
        SendCommandTest::TearDown();
    }

    static std::unique_ptr<NodeSmtpServer> Serve(NodeSmtpServer::Tls tls, const std::string& certificate = "server",
                                                 const std::string& methods = "PLAIN,LOGIN,CRAM-MD5")
    {
        NodeSmtpServer::Options options;
        options.methods = methods;
        options.tls = tls;
        // The name selects one of the run's certificates. The tests use "server", "other" and
        // "untrusted".
        options.certificate = s_certificates->Certificate(certificate);
        options.key = s_certificates->Key(certificate);
        options.user = kUser;
        options.password = kPassword;
        return std::make_unique<NodeSmtpServer>(options);
    }

    // The account: the server's port, the security, a login as kUser, the test authority trusted.
    static void UseAccount(const NodeSmtpServer& server, TransportSecurity security, AuthMechanism login = ChooseLogin)
    {
        // Starts from default options so nothing from SendCommandTest or an earlier case remains.
        g_accountOptions = {};
        g_accountOptions.SetPort(server.Port());
        g_accountOptions.SetSecurity(security);
        g_accountOptions.SetUser(kUser);
        g_accountOptions.auth = login;
        g_accountOptions.trustFile = s_certificates->TrustFile();
    }

    // What the server read outside TLS, as one text.
    static std::string ReadInPlainText(const NodeSmtpServer& server)
    {
        std::string plain;
        // Keeps only chunks read outside TLS, so an AUTH found here would mean the login went out
        // unencrypted.
        for (const auto& chunk : server.Received())
            if (!chunk.secure)
                plain += chunk.text;
        return plain;
    }

    MessageBoxRecord Send(DWORD replyTimeout = 20000)
    {
        // Clears the boxes first, so the one box returned belongs to this call.
        m_boxes.clear();
        RunSendCommand(m_owner, m_recipients, "Hi", kText, {replyTimeout});
        EXPECT_EQ(m_boxes.size(), 1u);
        return m_boxes.empty() ? MessageBoxRecord{} : m_boxes.back();
    }

    std::vector<std::string> m_questions;
    std::vector<std::string> m_answers;
    static std::unique_ptr<TestCertificates> s_certificates;
};

std::unique_ptr<TestCertificates> AccountSendTest::s_certificates;

TEST_F(AccountSendTest, SendsOverStartTlsAndTlsAfterTheLogin)
{
    struct Mode {
        NodeSmtpServer::Tls tls;
        TransportSecurity security;
        AuthMechanism login;
        const char* method;
    };
    // Two modes: STARTTLS with the choice of login left open (the server logs PLAIN), and TLS from
    // the start with LOGIN set.
    for (const Mode mode : {Mode{NodeSmtpServer::Tls::StartTls, TransportSecurity::StartTls, ChooseLogin, "PLAIN"},
                            Mode{NodeSmtpServer::Tls::Implicit, TransportSecurity::Tls, Login, "LOGIN"}}) {
        SCOPED_TRACE(mode.method);
        auto server = Serve(mode.tls);
        UseAccount(*server, mode.security, mode.login);
        m_answers = {kPassword};
        MessageBoxRecord box = Send();
        EXPECT_EQ(box.text, "SMS Sent!");
        EXPECT_EQ(box.type, MB_ICONINFORMATION);
        ASSERT_TRUE(server->WaitForMessages(1));
        StoredMessage mail = server->Messages().at(0);
        EXPECT_EQ(mail.user, kUser);
        EXPECT_TRUE(mail.secure);
        EXPECT_EQ(mail.rcptTos, (std::vector<std::string>{kPhone, kFrom}));
        EXPECT_NE(mail.data.find("\r\nSee you at 8\r\n"), std::string::npos);
        EXPECT_EQ(server->Logins(), std::string("login ") + mode.method + " " + kUser + " ok\n");
        EXPECT_EQ(ReadInPlainText(*server).find("AUTH"), std::string::npos);
        // Forgetting the password inside the loop makes the second mode ask again, which gives the
        // two questions below.
        ForgetPasswordForRun("localhost", kUser);
    }
    // Asked once per send: each mode began without a password kept for the run.
    EXPECT_EQ(m_questions, (std::vector<std::string>{"me@example.org at localhost", "me@example.org at localhost"}));
}

TEST_F(AccountSendTest, APasswordIsAskedForOnceAndAWrongOneAgain)
{
    auto server = Serve(NodeSmtpServer::Tls::StartTls);
    UseAccount(*server, TransportSecurity::StartTls);
    m_answers = {"wrong", kPassword};
    // The first send answers "wrong" and is refused with 535, and the box carries the reply and a
    // hint.
    MessageBoxRecord box = Send();
    EXPECT_EQ(box.caption, "SMS Sending Error");
    EXPECT_EQ(box.text, "Could not send SMS\n535 Invalid username or password\nWrong user name or password.");
    EXPECT_EQ(Send().text, "SMS Sent!");  // the refused password was not kept: asked anew
    EXPECT_EQ(Send().text, "SMS Sent!");  // the accepted one is kept for the run
    // Two questions over three sends, because the last two share the kept password.
    EXPECT_EQ(m_questions.size(), 2u);
    EXPECT_TRUE(server->WaitForMessages(2));
    const std::string login = std::string("login PLAIN ") + kUser;
    // The server logs each attempt in order: one refused, then two accepted.
    EXPECT_EQ(server->Logins(), login + " refused\n" + login + " ok\n" + login + " ok\n");
}

// The Settings dialog's Test: a session with the login, closed again, and what happened in a report.
TEST_F(AccountSendTest, TheSettingsTestLogsInAndTellsWhatHappened)
{
    auto server = Serve(NodeSmtpServer::Tls::StartTls);
    UseAccount(*server, TransportSecurity::StartTls);
    AccountSettings account;
    account.from = kFrom;
    account.server = "localhost";
    account.options = g_accountOptions;
    // Each call gets a new connection, and PerformTest only logs in and sends no message.
    const auto test = [&](const SecretText& password) {
        CSMTPConnection connection;
        return PerformTest(connection, account, password);
    };
    const std::string port = std::to_string(server->Port());
    // The right and then the wrong password against the same server, and then an empty password
    // against a closed port.
    std::vector<SendReport> reports = {test(kPassword), test("wrong")};
    account.options = {};
    account.options.SetPort(ClosedPort());
    reports.push_back(test(""));
    EXPECT_EQ(reports[0].text, "The test passed: localhost answered on port " + port
                                   + " with STARTTLS, and accepted the login of me@example.org.");
    EXPECT_EQ(reports[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(reports[0].caption, "Test");
    EXPECT_EQ(reports[1].text, "The test failed.\n535 Invalid username or password\nWrong user name or password.");
    EXPECT_EQ(reports[1].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(reports[2].text, "The test failed.\nNothing answers on port " + std::to_string(account.options.Port())
                                   + " of the server; check the port.");
    const std::string login = std::string("login PLAIN ") + kUser;
    EXPECT_EQ(server->Logins(), login + " ok\n" + login + " refused\n");
    // The test logged in twice but delivered nothing.
    EXPECT_TRUE(server->Messages().empty());
}

TEST_F(AccountSendTest, CancellingTheQuestionSendsNothingAndSaysNothing)
{
    // Nothing accepts connections on this listener. It only shows whether a connection was tried.
    LoopbackListener listener;
    g_accountOptions.SetPort(listener.Port());
    g_accountOptions.SetSecurity(TransportSecurity::StartTls);
    g_accountOptions.SetUser(kUser);
    // m_answers is empty, so the only question is cancelled.
    RunSendCommand(m_owner, m_recipients, "Hi", kText, {2000});
    EXPECT_EQ(m_questions.size(), 1u);
    // The cancel shows no box, and no connection is opened.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(listener.ConnectionPending());
}

// Each failure keeps the fixed text and adds what to do; nothing is delivered, and no password
// goes out over a connection without TLS.
TEST_F(AccountSendTest, FailuresSayWhatToDo)
{
    struct Case {
        const char* name;
        NodeSmtpServer::Tls tls;
        std::string certificate;
        TransportSecurity security;
        std::string start;  // the box's text begins with this
        std::string methods = "PLAIN,LOGIN,CRAM-MD5";
    };
    // In each case the security the client expects does not fit what the server does. The first
    // case offers only PLAIN and LOGIN.
    const Case cases[] = {
        {"password without TLS", NodeSmtpServer::Tls::Off, "server", TransportSecurity::None,
         "Could not send SMS\nThe password would have gone out unencrypted; choose STARTTLS or TLS.", "PLAIN,LOGIN"},
        // Silent, as a server waiting for a TLS hello is: the text for no answer, and why.
        {"STARTTLS against TLS from the start", NodeSmtpServer::Tls::Implicit, "server", TransportSecurity::StartTls,
         "Please check your Internet connection.\nThe server sent no greeting; if port {port} expects TLS from the start, "
         "choose TLS."},
        {"TLS against a plain greeting", NodeSmtpServer::Tls::StartTls, "server", TransportSecurity::Tls,
         "Could not send SMS\nThis server starts in plain text; choose STARTTLS."},
        {"certificate for another name", NodeSmtpServer::Tls::StartTls, "other", TransportSecurity::StartTls,
         "Could not send SMS\nThe server's certificate was refused: "},
        {"untrusted certificate", NodeSmtpServer::Tls::Implicit, "untrusted", TransportSecurity::Tls,
         "Could not send SMS\nThe server's certificate was refused: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = Serve(c.tls, c.certificate, c.methods);
        UseAccount(*server, c.security);
        // The password is kept in advance, so no question is asked and any leak into the box text
        // or the plain-text traffic would show.
        RememberPasswordForRun("localhost", kUser, kPassword);
        std::string start = c.start;
        if (std::size_t at = start.find("{port}"); at != std::string::npos)
            start.replace(at, 6, std::to_string(server->Port()));
        MessageBoxRecord box = Send(4000);  // the server waiting for a TLS hello stays silent this long
        // Only the start is compared, because certificate refusals continue with a reason that is
        // not pinned here.
        EXPECT_EQ(box.text.substr(0, start.size()), start) << box.text;
        // The caption follows the text: "Please check..." starts with P, and every other start
        // begins "Could not".
        EXPECT_EQ(box.caption, start[0] == 'P' ? "Internet Connection Status" : "SMS Sending Error");
        EXPECT_EQ(box.text.find(kPassword), std::string::npos);
        EXPECT_TRUE(server->Messages().empty());
        // No login reached the server in any case.
        EXPECT_EQ(server->Logins(), "");
        EXPECT_EQ(ReadInPlainText(*server).find("AUTH"), std::string::npos);
    }
    // With the password kept beforehand, no case asked a question.
    EXPECT_TRUE(m_questions.empty());
}

}  // namespace
}  // namespace quillo::test

namespace quillo::test {
namespace {

// Against a real Secret Service (run by tests/support/with_keyring.sh, as ctest's
// app_keyring_tests): what other programs store is used, and what Quillo stores they find.
using AccountKeyringTest = AccountSendTest;

// Runs secret-tool lookup for the host and user and returns its output, which is empty when
// nothing is stored or the command cannot start. Standard input comes from /dev/null, so the tool
// cannot wait on it.
std::string SecretToolLookup(const std::string& host, const std::string& user)
{
    std::string output;
    const std::string command = "secret-tool lookup host '" + host + "' service smtp user '" + user + "' </dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        // Reads 256 bytes at a time until fread returns 0.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            output.append(buffer, n);
        ::pclose(p);
    }
    return output;
}

TEST_F(AccountKeyringTest, APasswordStoredWithSecretToolIsUsedBySend)
{
    // The stored item carries the attributes host, service and user. The send finds it without
    // asking, so m_questions stays empty.
    const std::string store = "printf '%s' '" + std::string(kPassword)
                              + "' | secret-tool store --label=SMTP host localhost service smtp user " + kUser;
    // A failed store ends the test, since everything after it needs the stored password.
    ASSERT_EQ(std::system(store.c_str()), 0);
    auto server = Serve(NodeSmtpServer::Tls::StartTls);
    UseAccount(*server, TransportSecurity::StartTls);
    EXPECT_EQ(Send().text, "SMS Sent!");
    EXPECT_TRUE(m_questions.empty());
    EXPECT_EQ(server->Logins(), std::string("login PLAIN ") + kUser + " ok\n");
}

TEST_F(AccountKeyringTest, APasswordSavedFromTheSettingsIsFoundBySecretTool)
{
    // Saving under the attributes that SecretToolLookup queries, then saving again, must replace
    // the stored value.
    EXPECT_EQ(SaveAccountPassword("smtp.example.org", kUser, "saved from the settings"), SecretResult::Done);
    EXPECT_EQ(SecretToolLookup("smtp.example.org", kUser), "saved from the settings");
    EXPECT_EQ(SaveAccountPassword("smtp.example.org", kUser, "changed"), SecretResult::Done);
    EXPECT_EQ(SecretToolLookup("smtp.example.org", kUser), "changed");
    // the field emptied in the settings
    EXPECT_EQ(RemoveAccountPassword("smtp.example.org", kUser), SecretResult::Done);
    EXPECT_EQ(SecretToolLookup("smtp.example.org", kUser), "");
}

}  // namespace
}  // namespace quillo::test
