/*
 * Tests how CMailMessage keeps recipients by kind and composes the header sent before the body.
 * Most tests fix the clock through SetClock so the Date line is predictable, fill the message the
 * way SmsMessage does, and compare ComposeHeader with whole expected strings; MessageId is read
 * from the same message because it is generated. Others cover Message-ID uniqueness across
 * threads, encoded words for 8-bit values, the collapsing of line breaks inside values, MIME mode
 * turning the root part into a multipart container, how the header ends before the body, and
 * folding of long fields to lines of at most 78 characters.
 */
#include "mime/mail_message.h"
#include "mime/date_text.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// tm_year counts from 1900 and tm_mon from zero, so 2024 - 1900 and 11 give December 2024; tm_wday
// 4 is Thursday, matching the 5th, and the unset minutes and seconds stay zero, giving 10:00:00.
LocalTime ThursdayFifthOfDecember(int offsetMinutes)
{
    LocalTime t;
    t.fields.tm_year = 2024 - 1900;
    t.fields.tm_mon = 11;
    t.fields.tm_mday = 5;
    t.fields.tm_wday = 4;
    t.fields.tm_hour = 10;
    t.utcOffsetMinutes = offsetMinutes;
    return t;
}

// A message as the Send command fills it, at a fixed moment.
struct SmsMessage : CMailMessage {
    // The default offset of 60 minutes shows as "+0100". The Bcc recipient must never appear in
    // the header; here it also equals the sender, so it shows up only on the From line.
    explicit SmsMessage(int offsetMinutes = 60)
    {
        // The lambda captures the offset by value, so every reading of the clock returns the same
        // moment.
        SetClock([offsetMinutes] { return ThursdayFifthOfDecember(offsetMinutes); });
        AppendRecipient(CMailAddress("5551234@sms.example"), KindTo);
        AppendRecipient(CMailAddress("me@example.org"), KindBcc);
        mailerName = "Quillo Version 1.0";
        sender = CMailAddress("me@example.org");
        subject = "Hi";
        SetMessageText("See you at 8");
    }
};

// These lines close a single-part header for a root part with no charset set: version, text/plain
// in utf-8, and the quoted-printable label.
const std::string kSingleTail =
    "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n";

}  // namespace

// AppendRecipient returns the index within its own kind, or -1 for a kind outside To, Cc and Bcc
// (3 and -1 here); RecipientAt and RecipientCount give null or zero for an unknown kind or an
// index out of range.
TEST(MailMessage, RecipientsAreKeptByKind)
{
    CMailMessage message;
    EXPECT_EQ(message.AppendRecipient(CMailAddress("a@x"), KindTo), 0);
    EXPECT_EQ(message.AppendRecipient(CMailAddress("b@x"), KindTo), 1);
    EXPECT_EQ(message.AppendRecipient(CMailAddress("c@x"), KindCc), 0);
    EXPECT_EQ(message.AppendRecipient(CMailAddress("d@x"), 3), -1);
    EXPECT_EQ(message.AppendRecipient(CMailAddress("d@x"), -1), -1);
    const CMailAddress* first = message.RecipientAt(0, KindTo);
    for (int i = 0; i < 50; ++i) message.AppendRecipient(CMailAddress("many@x"), KindTo);
    // A pointer taken before 50 more appends must still point at the same entry, so appending
    // never moves recipients already stored.
    EXPECT_EQ(message.RecipientAt(0, KindTo), first);  // entries stay where they are
    EXPECT_EQ(first->address, "a@x");
    // Two named To recipients plus the 50 added in the loop make 52.
    EXPECT_EQ(message.RecipientCount(KindTo), 52);
    EXPECT_EQ(message.RecipientCount(KindCc), 1);
    EXPECT_EQ(message.RecipientCount(KindBcc), 0);
    EXPECT_EQ(message.RecipientCount(7), 0);
    EXPECT_EQ(message.RecipientAt(1, KindTo)->address, "b@x");
    EXPECT_EQ(message.RecipientAt(0, 7), nullptr);
    EXPECT_EQ(message.RecipientAt(1, KindCc), nullptr);
    EXPECT_EQ(message.RecipientAt(-1, KindCc), nullptr);
}

// Field order is From, To, Subject, Date, Message-ID, X-Mailer, then the MIME lines and the empty
// line; the message text stays on the root part, which has no children outside MIME mode.
TEST(MailMessage, SendCommandHeader)
{
    SmsMessage message;
    EXPECT_EQ(message.ComposeHeader(),
              "From: me@example.org\r\n"
              "To: 5551234@sms.example\r\n"
              "Subject: Hi\r\n"
              "Date: Thu, 05 Dec 2024 10:00:00 +0100\r\n"
              "Message-ID: " + message.MessageId() + "\r\n"
              "X-Mailer: Quillo Version 1.0\r\n" +
                  kSingleTail + "\r\n");
    EXPECT_EQ(message.RootPart().Text(), "See you at 8");
    EXPECT_EQ(message.RootPart().ChildCount(), 0);
}

// Offsets that are not whole hours are written as hours and minutes: 345 minutes is 5 h 45 giving
// +0545, -210 is 3 h 30 west giving -0330, and zero keeps its plus sign.
TEST(MailMessage, DateLineTakesTheOffsetOfThatMoment)
{
    const struct { int offset; const char* date; } cases[] = {
        {345, "Date: Thu, 05 Dec 2024 10:00:00 +0545\r\n"},
        {570, "Date: Thu, 05 Dec 2024 10:00:00 +0930\r\n"},
        {-210, "Date: Thu, 05 Dec 2024 10:00:00 -0330\r\n"},
        {0, "Date: Thu, 05 Dec 2024 10:00:00 +0000\r\n"},
    };
    for (const auto& c : cases) {
        SmsMessage message(c.offset);
        EXPECT_NE(message.ComposeHeader().find(c.date), std::string::npos) << c.offset;
    }
}

// Without SetClock the Date line is taken from the current local time.
TEST(MailMessage, DateLineDefaultsToTheCurrentLocalTime)
{
    CMailMessage message;
    const std::string header = message.ComposeHeader();
    // The first 20 characters of a date such as "Thu, 05 Dec 2024 10:" run through the hour and
    // its colon.
    const std::string date = DateText(CurrentLocalTime());
    // The seconds may have moved on between the two readings: compare up to the minutes.
    EXPECT_NE(header.find("\r\nDate: " + date.substr(0, 20)), std::string::npos) << header;
}

// Each case starts from an empty message with the fixed clock: From and To lines are written even
// when empty, Cc appears only when there is one, Bcc never does, Reply-To and extra lines follow
// the MIME lines, and the default X-Mailer value is used.
TEST(MailMessage, HeaderLinesForRecipientsReplyToAndExtraLines)
{
    struct Case {
        const char* name;
        // A plain function pointer, which the captureless lambdas in the table convert to.
        void (*fill)(CMailMessage&);
        std::string addressLines;  // From .. Cc
        std::string afterMailer;   // after the X-Mailer line
    };
    const Case cases[] = {
        {"no recipients", [](CMailMessage&) {}, "From: \r\nTo: \r\n", kSingleTail + "\r\n"},
        {"two To, a Cc, a Bcc",
         [](CMailMessage& m) {
             m.AppendRecipient(CMailAddress("a@x"), KindTo);
             m.AppendRecipient(CMailAddress("Bea", "b@x"), KindTo);
             m.AppendRecipient(CMailAddress("c@x"), KindCc);
             m.AppendRecipient(CMailAddress("hidden@x"), KindBcc);
         },
         "From: \r\nTo: a@x, Bea <b@x>\r\nCc: c@x\r\n", kSingleTail + "\r\n"},
        {"Reply-To",
         [](CMailMessage& m) { m.replyTo = CMailAddress("r@x"); },
         "From: \r\nTo: \r\n", kSingleTail + "Reply-To: r@x\r\n\r\n"},
        {"Reply-To with an 8-bit name, as From and To",
         [](CMailMessage& m) { m.replyTo = CMailAddress("R\xc3\xa9", "r@x"); },
         "From: \r\nTo: \r\n", kSingleTail + "Reply-To: =?utf-8?q?R=C3=A9?= <r@x>\r\n\r\n"},
        {"extra lines",
         [](CMailMessage& m) {
             m.AddHeaderLine("X-One: 1");
             m.AddHeaderLine("X-Two: 2");
         },
         "From: \r\nTo: \r\n", kSingleTail + "X-One: 1\r\nX-Two: 2\r\n"},
    };
    for (const auto& c : cases) {
        CMailMessage message;
        message.SetClock([] { return ThursdayFifthOfDecember(60); });
        c.fill(message);
        // After extra lines the expected header has no empty line; HeaderEnd supplies it later on
        // the single-part path.
        EXPECT_EQ(message.ComposeHeader(),
                  c.addressLines + "Subject: \r\nDate: Thu, 05 Dec 2024 10:00:00 +0100\r\nMessage-ID: " +
                      message.MessageId() + "\r\nX-Mailer: CSMTPConnection v2.17\r\n" + c.afterMailer)
            << c.name;
    }
}

// Every message has its own Message-ID, the same each time it is composed, in the sender's domain
// where the sender's address has one that a Message-ID can carry.
TEST(MailMessage, MessageIdIsTheMessagesOwnInTheSendersDomain)
{
    // The domain is kept in its own letter case, a quoted local part holding "@" still yields the
    // domain after it, and a bracketed literal is accepted; no "@", an empty domain, an empty
    // label, a blank, a stray ">", an unclosed bracket or an over-long domain fall back to
    // "localhost".
    const struct { std::string sender; const char* domain; } cases[] = {
        {"me@example.org", "example.org"},
        {"Me@Mail.Example.ORG", "Mail.Example.ORG"},
        {"\"a@b\"@example.net", "example.net"},
        {"me@[192.0.2.1]", "[192.0.2.1]"},
        {"me", "localhost"},
        {"", "localhost"},
        {"me@", "localhost"},
        {"me@example..org", "localhost"},
        {"me@exa mple.org", "localhost"},
        {"me@example.org>", "localhost"},
        {"me@[192.0.2.1", "localhost"},
        {"me@" + std::string(250, 'x') + ".org", "localhost"},  // longer than a domain can be
    };
    for (const auto& c : cases) {
        SmsMessage message;
        message.sender = CMailAddress(c.sender);
        // The identifier read before ComposeHeader must match the header line and a second
        // reading, so it is fixed once made.
        const std::string id = message.MessageId();
        const std::string header = message.ComposeHeader();
        EXPECT_NE(header.find("\r\nMessage-ID: " + id + "\r\n"), std::string::npos) << header;
        EXPECT_EQ(message.MessageId(), id) << c.sender;
        ASSERT_GT(id.size(), 3u);
        const std::size_t at = id.find('@');
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_EQ(id.front(), '<');
        EXPECT_EQ(id.substr(at + 1), std::string(c.domain) + ">") << c.sender;
        // The left part may hold only lowercase hex digits and hyphens.
        EXPECT_EQ(id.substr(1, at - 1).find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    }

    // No two messages share one, whichever thread makes them.
    std::vector<std::string> ids(400);
    // Each of the four threads fills every fourth slot starting at its own index (t, t+4, t+8,
    // ...), so no slot is written twice; once sorted, no equal neighbours means all 400
    // identifiers differ.
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t)
        threads.emplace_back([&ids, t] {
            for (std::size_t i = t; i < ids.size(); i += 4) ids[i] = CMailMessage().MessageId();
        });
    for (std::thread& thread : threads) thread.join();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

    // A mail that has one keeps it: set on the message, or given as an extra header line.
    SmsMessage kept;
    // A Message-ID set on the message replaces the generated one.
    kept.messageId = "<given@elsewhere.example>";
    std::string header = kept.ComposeHeader();
    EXPECT_NE(header.find("\r\nMessage-ID: <given@elsewhere.example>\r\n"), std::string::npos) << header;
    SmsMessage extra;
    // An extra line naming Message-ID in any letter case suppresses the generated line; its
    // leading break and blank are dropped and the inner CR LF becomes one space, giving
    // "message-Id : <...>".
    extra.AddHeaderLine("\r\n message-Id\r\n: <extra@elsewhere.example>");
    header = extra.ComposeHeader();
    EXPECT_EQ(header.find("Message-ID: <"), std::string::npos) << header;
    EXPECT_NE(header.find("\r\nmessage-Id : <extra@elsewhere.example>"), std::string::npos) << header;
}

// Subject and display names with 8-bit bytes become encoded words in the root part's charset,
// utf-8 unless set.
TEST(MailMessage, EightBitValuesBecomeEncodedWordsInTheRootCharset)
{
    SmsMessage message;
    message.subject = "caf\xc3\xa9 ok";
    message.AppendRecipient(CMailAddress("J\xc3\xb6rg", "j@x"), KindTo);
    std::string header = message.ComposeHeader();
    EXPECT_NE(header.find("\r\nSubject: =?utf-8?q?caf=C3=A9_ok?=\r\n"), std::string::npos) << header;
    // Only the display name is encoded; every address stays readable.
    EXPECT_NE(header.find("\r\nTo: 5551234@sms.example, =?utf-8?q?J=C3=B6rg?= <j@x>\r\n"), std::string::npos);
    EXPECT_NE(header.find("From: me@example.org\r\n"), std::string::npos);

    // The subject is changed to a Latin-1 byte so that it matches the new charset, which then
    // appears in both the encoded word and Content-Type.
    message.RootPart().SetCharset("iso-8859-1");  // an explicit charset is honoured
    message.subject = "caf\xe9";
    header = message.ComposeHeader();
    EXPECT_NE(header.find("\r\nSubject: =?iso-8859-1?q?caf=E9?=\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("Content-Type: text/plain; charset=iso-8859-1\r\n"), std::string::npos);
}

// No value can add a header line, end the header early or smuggle an end-of-data line.
TEST(MailMessage, LineBreaksInsideValuesBecomeOneSpace)
{
    SmsMessage message;
    // A run of CR and LF collapses to one space, so "\r\n\r\n.\r\n" becomes " . " and no new
    // field, empty line or end-of-data line can form.
    message.subject = "Hi\r\nBcc: victim@x\r\n\r\n.\r\nRCPT TO:<x>";
    // "Me\n" becomes "Me " with a trailing blank, which forces a quoted display name; "me@x\r"
    // becomes "me@x ".
    message.sender = CMailAddress("Me\n", "me@x\r");
    message.mailerName = "M\r\r\n\nN";
    message.replyTo = CMailAddress("r@x\r\nX-Bad: 1");
    message.AppendRecipient(CMailAddress("c@x\n"), KindCc);
    message.AddHeaderLine("X-Extra: 1\r\nX-Bad: 2");
    // A line that is only a break, or empty, adds nothing: nothing stands between X-Extra and the
    // dot-stuffed period.
    message.AddHeaderLine("\r\n");
    message.AddHeaderLine("");
    message.AddHeaderLine(".");
    // Leading blanks are removed, so the line starts a field of its own.
    message.AddHeaderLine(" \tX-Indented: 4");  // would continue the line before it
    message.AddHeaderLine("X-Last: 3");
    const std::string header = message.ComposeHeader();
    EXPECT_NE(header.find("Subject: Hi Bcc: victim@x . RCPT TO:<x>\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("From: \"Me \" <me@x >\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("X-Mailer: M N\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("Reply-To: r@x X-Bad: 1\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("Cc: c@x \r\n"), std::string::npos) << header;
    // A lone period, which would end the data, arrives as written once the server removes one.
    EXPECT_NE(header.find("X-Extra: 1 X-Bad: 2\r\n..\r\nX-Indented: 4\r\nX-Last: 3\r\n"), std::string::npos) << header;
    // Every CR is followed by LF and every LF starts a new header field.
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\r') {
            // A CR is never the last byte here, since the header ends with CR LF, so reading i + 1
            // stays in range.
            ASSERT_EQ(header[i + 1], '\n') << i;
        }
        if (header[i] == '\n' && i + 1 < header.size()) {
            // This header is short enough that nothing is folded, so no line may start with a
            // blank, and none may be a lone period.
            ASSERT_NE(header[i + 1], ' ');
            ASSERT_NE(header.compare(i + 1, 3, ".\r\n"), 0);
        }
    }
    // The header ends with the last extra line and no empty line after it.
    EXPECT_EQ(header.substr(header.size() - 11), "X-Last: 3\r\n");
}

// In MIME mode the root becomes multipart/mixed with preamble text and one text/plain child; a
// second SetMessageText replaces that child's text instead of adding a child, and the text gets CR
// LF line ends with a leading period doubled: "second\n.line" becomes "second\r\n..line".
TEST(MailMessage, MimeModeTurnsTheRootIntoAContainerOnce)
{
    SmsMessage message;
    message.SetMimeMode(true);
    message.RootPart().SetCharset("iso-8859-1");
    message.SetMessageText("first");
    message.SetMessageText("second\n.line");
    const CMimePart& root = message.RootPart();
    EXPECT_EQ(root.ContentType(), "multipart/mixed");
    EXPECT_EQ(root.Text(), "This is a multi-part message in MIME format");
    ASSERT_EQ(root.ChildCount(), 1);
    EXPECT_EQ(root.ChildAt(0)->ContentType(), "text/plain");
    EXPECT_EQ(root.ChildAt(0)->Charset(), "iso-8859-1");
    EXPECT_EQ(root.ChildAt(0)->Text(), "second\r\n..line");
    EXPECT_EQ(root.ChildAt(0)->Parent(), &root);

    // MIME lines follow X-Mailer directly, Content-Type carries the root's boundary in quotes, and
    // the empty line ends the header.
    const std::string header = message.ComposeHeader();
    EXPECT_NE(header.find("X-Mailer: Quillo Version 1.0\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"" + root.Boundary() + "\"\r\n\r\n"),
              std::string::npos) << header;
    // A multipart entity carries no quoted-printable label.
    EXPECT_EQ(header.find("Content-Transfer-Encoding"), std::string::npos);
}

TEST(MailMessage, RootWithoutChildrenDeclaresItsTypeWhateverTheMode)
{
    // With no children the root is declared text/plain in either mode; after SetQpEncode(false)
    // the Content-Transfer-Encoding line is dropped.
    for (const bool mime : {false, true}) {
        CMailMessage message;
        message.SetMimeMode(mime);
        std::string header = message.ComposeHeader();
        EXPECT_EQ(header.substr(header.find("MIME-Version")), kSingleTail + "\r\n") << mime;
        // A root that goes out as it stands is not declared quoted-printable.
        message.RootPart().SetQpEncode(false);
        header = message.ComposeHeader();
        EXPECT_EQ(header.substr(header.find("MIME-Version")),
                  "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") << mime;
    }
}

// Extra lines end the header with an empty line wherever the transmitter adds none.
TEST(MailMessage, ExtraLinesOnTheMultipartPathStillEndTheHeader)
{
    CMailMessage message;
    message.AddHeaderLine("X-One: 1");
    message.SetMimeMode(true);
    message.SetMessageText("text");
    const std::string header = message.ComposeHeader();
    // The 12 characters are "X-One: 1\r\n\r\n": the last extra line and then the empty line.
    EXPECT_EQ(header.substr(header.size() - 12), "X-One: 1\r\n\r\n");

    CMailMessage plain;
    plain.AddHeaderLine("X-One: 1");
    plain.SetMessageText("text");
    const std::string plainHeader = plain.ComposeHeader();
    // Here the transmitter's CR LF before the body is the empty line.
    EXPECT_EQ(plainHeader.substr(plainHeader.size() - 12), "\r\nX-One: 1\r\n");
    // HeaderEnd returns the CR LF that must still follow a header ending without its empty line.
    EXPECT_EQ(CMailMessage::HeaderEnd(plainHeader), "\r\n");
    // A header that ends with its empty line gets no second one: the body starts with the text.
    EXPECT_EQ(CMailMessage::HeaderEnd(header), "");
    CMailMessage bare;
    bare.SetMessageText("text");
    // Without extra lines the header already ends with the empty line, so nothing is added.
    EXPECT_EQ(CMailMessage::HeaderEnd(bare.ComposeHeader()), "");
}

// Long values go out on lines of at most 78 characters; taking the folds out gives each field
// as it would stand on one line.
TEST(MailMessage, LongFieldsAreFolded)
{
    SmsMessage message;
    std::string subject;
    // Builds "s0 s1 s2 ..." until it reaches at least 300 characters; the blanks give places to
    // fold.
    for (int i = 0; subject.size() < 300; ++i) subject += (i ? " s" : "s") + std::to_string(i);
    message.subject = subject;
    std::string to = "5551234@sms.example";
    for (int i = 0; i < 40; ++i) {
        // Forty named recipients follow the SmsMessage's own To recipient, and to mirrors their
        // rendered form.
        message.AppendRecipient(CMailAddress("User " + std::to_string(i), "u" + std::to_string(i) + "@x"), KindTo);
        to += ", User " + std::to_string(i) + " <u" + std::to_string(i) + "@x>";
    }
    message.AddHeaderLine("X-Long: " + subject);
    const std::string header = message.ComposeHeader();
    std::string unfolded;
    // Each physical line must be at most 78 characters; a line starting with a blank or tab is
    // joined to the one before without the CR LF and keeps its blank, so folding may only add a
    // break before an existing blank.
    for (std::size_t start = 0; start < header.size();) {
        const std::size_t end = header.find("\r\n", start);
        const std::string line = header.substr(start, end - start);
        EXPECT_LE(line.size(), 78u) << line;
        if (!unfolded.empty() && (line.empty() || (line[0] != ' ' && line[0] != '\t'))) unfolded += "\r\n";
        unfolded += line;
        start = end + 2;
    }
    // The final CR LF lets the last field match the pattern with its line end too.
    unfolded += "\r\n";
    EXPECT_NE(unfolded.find("\r\nSubject: " + subject + "\r\n"), std::string::npos) << header;
    EXPECT_NE(unfolded.find("\r\nTo: " + to + "\r\n"), std::string::npos) << header;
    EXPECT_NE(unfolded.find("\r\nX-Long: " + subject + "\r\n"), std::string::npos) << header;
}
