// Composed messages, as a server would store them, read back by independent readers: Python's
// email package (policy default and compat32) and Perl's MIME-tools must decode every header to
// the value we put in, find no Bcc, parse the Date, decode bodies and attachments byte for byte,
// and report no defects. On the wire the message is printable ASCII on lines of at most 998
// characters, its header lines within 78.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message_readers.h"
#include "mime/mail_message.h"
#include "temp_folder.h"

namespace {

using Mailboxes = std::vector<std::pair<std::string, std::string>>;

// What every server and reader takes: printable ASCII and tabs on lines that end in CR LF, each
// line within 998 characters, and every line of the message's header and of its parts' headers
// within 78.
void CheckWireForm(const std::string& stored)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < stored.size();) {
        std::size_t end = stored.find("\r\n", start);
        if (end == std::string::npos) end = stored.size();
        lines.push_back(stored.substr(start, end - start));
        start = end + 2;
    }
    bool inHeader = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_LE(line.size(), 998u) << line.substr(0, 80);
        for (const char c : line) {
            ASSERT_TRUE((c >= 0x20 && c < 0x7F) || c == '\t') << "byte " << int(static_cast<unsigned char>(c))
                                                               << " in line " << i << ": " << line;
        }
        if (inHeader) {
            EXPECT_LE(line.size(), 78u) << line;
            inHeader = !line.empty();
        } else if (line.rfind("--", 0) == 0 && i + 1 < lines.size() && lines[i + 1].rfind("Content-", 0) == 0) {
            inHeader = true;  // a delimiter opens a part's header
        }
    }
}

class EmailReader : public TempFolderTest {
protected:
    // Runs the readers on what the server would store for the message; nothing found means agreed.
    void Check(const CMailMessage& message, const Expectations& expected, unsigned readers = kAllReaders)
    {
        m_stored = Received(DataText(message));
        EXPECT_EQ(ReadBack(m_stored, expected, m_dir, readers), "") << "--- message ---\n" << m_stored;
        CheckWireForm(m_stored);
    }

    std::string m_stored;
};

// A single-part body as stored: the text from its first line, and the line end that belongs to
// its last line before the end of data.
std::string SinglePartBody(const std::string& text)
{
    return text + "\r\n";
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// A message as the Send command fills it.
void FillSms(CMailMessage& message, const std::string& subject, const std::string& text)
{
    message.AppendRecipient(CMailAddress("5551234@sms.example"), KindTo);
    message.AppendRecipient(CMailAddress("me@example.org"), KindBcc);
    message.mailerName = "Quillo Version 1.0";
    message.sender = CMailAddress("me@example.org");
    message.subject = subject;
    message.SetMessageText(text);
}

std::string Joined(const std::string& piece, int times, const std::string& separator = "")
{
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
    return out;
}

}  // namespace

TEST_F(EmailReader, PlainAsciiSms)
{
    CMailMessage message;
    FillSms(message, "Hello there", "See you at 8");
    Expectations expected;
    expected.Header("From", "me@example.org");
    expected.Header("To", "5551234@sms.example");
    expected.Header("Subject", "Hello there");
    expected.Header("X-Mailer", "Quillo Version 1.0");
    expected.Absent("Bcc");
    expected.Absent("Cc");
    expected.Date(std::time(nullptr));
    expected.Leaves(1);
    expected.Leaf(0, "text/plain", SinglePartBody("See you at 8"));
    Check(message, expected);
    EXPECT_EQ(m_stored.find("me@example.org", m_stored.find("To:")), std::string::npos);
}

TEST_F(EmailReader, EightBitSubjectAndBody)
{
    const std::string subject = "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x80\x93 caf\xc3\xa9 = ok?";
    CMailMessage message;
    FillSms(message, subject, "\xc3\x9cmlaut line \xe2\x82\xac 5\nsecond line \xc3\xa9\xc3\xa9");
    Expectations expected;
    expected.Header("Subject", subject);
    expected.Absent("Bcc");
    expected.Leaf(0, "text/plain", SinglePartBody("\xc3\x9cmlaut line \xe2\x82\xac 5\r\nsecond line \xc3\xa9\xc3\xa9"));
    Check(message, expected);
}

TEST_F(EmailReader, ToCcAndBccRecipients)
{
    CMailMessage message;
    message.SetClock([] {
        LocalTime t = LocalTimeAt(1733389200);  // 2024-12-05 09:00:00 UTC
        t.fields = {};
        t.fields.tm_year = 124, t.fields.tm_mon = 11, t.fields.tm_mday = 5, t.fields.tm_wday = 4;
        t.fields.tm_hour = 14, t.fields.tm_min = 45;
        t.utcOffsetMinutes = 345;
        return t;
    });
    message.sender = CMailAddress("Me Myself", "me@example.org");
    message.AppendRecipient(CMailAddress("Ann Lee", "ann@example.org"), KindTo);
    message.AppendRecipient(CMailAddress("bob@example.org"), KindTo);
    message.AppendRecipient(CMailAddress("carol@example.org"), KindCc);
    message.AppendRecipient(CMailAddress("hidden@example.org"), KindBcc);
    message.replyTo = CMailAddress("replies@example.org");
    message.subject = "Meeting";
    message.SetMessageText("Agenda attached.");
    Expectations expected;
    expected.Addresses("From", {{"Me Myself", "me@example.org"}});
    expected.Addresses("To", {{"Ann Lee", "ann@example.org"}, {"", "bob@example.org"}});
    expected.Addresses("Cc", {{"", "carol@example.org"}});
    expected.Addresses("Reply-To", {{"", "replies@example.org"}});
    expected.Absent("Bcc");
    expected.Date(1733389200);
    expected.Leaf(0, "text/plain", SinglePartBody("Agenda attached."));
    Check(message, expected);
    EXPECT_EQ(m_stored.find("hidden@"), std::string::npos);
}

TEST_F(EmailReader, MimeModeWithTextAndBinaryAttachment)
{
    std::string binary;
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 37 + i / 256) % 256);
    CMailMessage message;
    message.SetMimeMode(true);
    FillSms(message, "Photo \xc3\xa0 voir", "Here it is:\n.\n= done \xc3\xa9");
    CMimePart attachment;
    attachment.SetFilePath(Write("photo.bin", binary));
    attachment.SetAttachmentName("my photo (1).bin");
    attachment.SetContentType("application/octet-stream");
    message.RootPart().AppendChild(attachment);

    Expectations expected;
    expected.Header("Subject", "Photo \xc3\xa0 voir");
    expected.Absent("Bcc");
    expected.Leaves(2);
    // An attachment's header block opens with an empty line, which ends the text before it.
    expected.Leaf(0, "text/plain", "Here it is:\r\n.\r\n= done \xc3\xa9\r\n");
    expected.Leaf(1, "application/octet-stream", binary);
    expected.FileName(1, "my photo (1).bin");
    expected.TypeName(1, "my photo (1).bin");
    Check(message, expected);
}

TEST_F(EmailReader, BodyWithLeadingPeriodsAndEqualsSigns)
{
    const std::string text = ".starts with a period\n..two of them\n.\nx=y and a=b\n" +
                             std::string(77, 'p') + ".continued after a soft break\n" +
                             std::string(230, '.') + "\n" + std::string(76, 'q') + "." + "\nend=";
    for (const bool mime : {false, true}) {
        CMailMessage message;
        message.SetMimeMode(mime);
        FillSms(message, "dots", text);
        Expectations expected;
        expected.Leaves(1);
        expected.Leaf(0, "text/plain", mime ? WithCrLf(text) : SinglePartBody(WithCrLf(text)));
        Check(message, expected);
    }
}

// Values that once came out too long, unquoted, raw or ambiguous: each must come back exactly.
TEST_F(EmailReader, HardValuesComeBackExactly)
{
    std::string words;  // about 1000 characters of short words
    for (int i = 0; words.size() < 1000; ++i) words += (i ? " w" : "w") + std::to_string(i);
    const std::string cyrillic = Joined("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80", 40, " ");
    const std::string cyrillicRun = Joined("\xd0\xb6", 300);  // 300 letters without a space
    struct Case {
        const char* name;
        std::function<void(CMailMessage&, Expectations&)> fill;
    };
    const Case cases[] = {
        {"long ASCII subject, folded at its spaces",
         [&](CMailMessage& m, Expectations& e) {
             FillSms(m, words, "x");
             e.Header("Subject", words);
             e.Header("X-Mailer", "Quillo Version 1.0");
         }},
        {"long ASCII subject without a space",
         [&](CMailMessage& m, Expectations& e) {
             FillSms(m, std::string(1000, 'x'), "x");
             e.Header("Subject", std::string(1000, 'x'));
         }},
        {"long Cyrillic subjects",
         [&](CMailMessage& m, Expectations& e) {
             FillSms(m, cyrillic + " " + cyrillicRun, "x");
             m.mailerName = cyrillicRun;
             e.Header("Subject", cyrillic + " " + cyrillicRun);
             e.Header("X-Mailer", cyrillicRun);
         }},
        {"150 To and 60 Cc recipients",
         [&](CMailMessage& m, Expectations& e) {
             FillSms(m, "many", "x");
             Mailboxes to{{"", "5551234@sms.example"}}, cc;
             for (int i = 0; i < 210; ++i) {
                 const std::string address = "user" + std::to_string(i) + "@example.org";
                 const std::string name = i % 3 ? "" : "User " + std::to_string(i);
                 m.AppendRecipient(CMailAddress(name, address), i < 149 ? KindTo : KindCc);
                 (i < 149 ? to : cc).emplace_back(name, address);
             }
             e.Addresses("To", to);
             e.Addresses("Cc", cc);
             e.Absent("Bcc");
         }},
        {"display names with specials, quotes and 8-bit letters",
         [&](CMailMessage& m, Expectations& e) {
             FillSms(m, "names", "x");
             const Mailboxes to = {
                 {"Doe, John", "john@example.org"},
                 {"say \"hi\" \\ now", "q@example.org"},
                 {"Team: all", "team@example.org"},
                 {"John Q. Public", "jqp@example.org"},
                 {"Smith (work) <boss>", "smith@example.org"},
                 {"J\xc3\xb6rg M\xc3\xbcller", "joerg@example.org"},
                 {"=?utf-8?q?Eve?= fake", "eve@example.org"},
                 {"Ann Lee", "ann@example.org"},
                 {"  two  spaces ", "spaces@example.org"},
             };
             for (const auto& [name, address] : to) m.AppendRecipient(CMailAddress(name, address), KindCc);
             m.sender = CMailAddress("M\xc3\xbcller, J\xc3\xb6rg", "me@example.org");
             m.replyTo = CMailAddress("R\xc3\xa9ponse \"vite\"", "reply@example.org");
             e.Addresses("Cc", to);
             e.Addresses("From", {{"M\xc3\xbcller, J\xc3\xb6rg", "me@example.org"}});
             e.Addresses("Reply-To", {{"R\xc3\xa9ponse \"vite\"", "reply@example.org"}});
         }},
        {"blanks that end lines of the body",
         [&](CMailMessage& m, Expectations& e) {
             const std::string text = "ok \nsee you\t\n" + Joined("word", 30, " ") + " \t \n" +
                                      std::string(76, 'a') + " " + std::string(10, 'b') + "\n" +
                                      std::string(120, ' ') + "\nend ";
             FillSms(m, "blanks", text);
             e.Leaf(0, "text/plain", SinglePartBody(WithCrLf(text)));
         }},
        {"encoded-word look-alikes in plain ASCII",
         [&](CMailMessage& m, Expectations& e) {
             FillSms(m, "=?utf-8?q?hidden?= visible", "x");
             m.mailerName = "Mailer =?iso-8859-1?q?x?=";
             e.Header("Subject", "=?utf-8?q?hidden?= visible");
             e.Header("X-Mailer", "Mailer =?iso-8859-1?q?x?=");
         }},
        {"control bytes typed into the subject",
         [&](CMailMessage& m, Expectations& e) {
             static constexpr char kTyped[] = "esc \x1b[2J bel \x07 nul \0 del \x7f tab\tend\0";
             const std::string subject(kTyped, sizeof kTyped - 1);  // the last NUL is typed too
             FillSms(m, subject, "x");
             e.Header("Subject", subject);
         }},
        {"attachments with 8-bit, long and look-alike names",
         [&, this](CMailMessage& m, Expectations& e) {
             m.SetMimeMode(true);
             FillSms(m, "files", "see attached");
             const std::string names[] = {
                 "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt",
                 Joined("\xd0\xb4\xd0\xbb\xd0\xb8\xd0\xbd\xd0\xbd\xd0\xbe\xd0\xb5", 12, "_") + ".pdf",
                 "=?utf-8?q?fake?=.txt",
                 std::string(100, 'n') + ".txt",
             };
             e.Leaves(5);
             // An attachment's header block opens with an empty line, which ends the text before it.
             e.Leaf(0, "text/plain", "see attached\r\n");
             for (int i = 0; i < 4; ++i) {
                 CMimePart attachment;
                 attachment.SetContentType("application/octet-stream");
                 attachment.SetFilePath(Write("file" + std::to_string(i), "content " + std::to_string(i)));
                 attachment.SetAttachmentName(names[i]);
                 m.RootPart().AppendChild(attachment);
                 e.Leaf(i + 1, "application/octet-stream", "content " + std::to_string(i));
                 e.FileName(i + 1, names[i]);
                 e.TypeName(i + 1, names[i]);
             }
         }},
        {"a container copied into itself",
         [&](CMailMessage& m, Expectations& e) {
             m.SetMimeMode(true);
             FillSms(m, "nested", "outer text");
             CMimePart inner;
             inner.AssignText("inner text");
             CMimePart container;
             container.SetContentType("multipart/mixed");
             container.AppendChild(inner);
             container.AppendChild(container);  // the copy lands under its own source
             m.RootPart().AppendChild(container);
             e.Leaves(3);
             e.Leaf(0, "text/plain", "outer text");
             e.Leaf(1, "text/plain", "inner text");
             e.Leaf(2, "text/plain", "inner text");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMailMessage message;
        Expectations expected;
        c.fill(message, expected);
        Check(message, expected);
    }
}

// A display name too long for one encoded word goes out as several, separated by folding white
// space, which RFC 2047 6.2 says a reader ignores between two encoded words. Python 3.11's policy
// default keeps it inside a display name (and so misreads the names its own generator folds);
// older Python programs and MIME-tools read the name exactly.
TEST_F(EmailReader, LongEightBitDisplayName)
{
    const std::string name = Joined("\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0", 25, " ");
    CMailMessage message;
    FillSms(message, "long name", "x");
    message.sender = CMailAddress(name, "me@example.org");
    Expectations expected;
    expected.Addresses("From", {{name, "me@example.org"}});
    Check(message, expected, kPythonCompat32 | kMimeTools);
}
