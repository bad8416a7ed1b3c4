// The mail piped to -t: what a sendmail-style tool writes is read whole (folded lines, names in
// every form, encoded words, transfer encodings), and what cannot be read is refused by name,
// never guessed at.
#include "send/piped_mail.h"

#include <gtest/gtest.h>

namespace {

using Recipients = std::vector<std::pair<std::string, std::string>>;

// Turns parsed recipients into (name, address) pairs so whole lists compare with EXPECT_EQ and
// print on a mismatch; a recipient without a name gives an empty first member.
Recipients Pairs(const std::vector<RecipientLine>& lines)
{
    Recipients pairs;
    for (const RecipientLine& line : lines)
        pairs.emplace_back(line.name, line.address);
    return pairs;
}

// One mail that must be read: the raw input and what each list, the Subject and the text should
// come out as. A subject of nullopt means the mail has no Subject field, and text is everything
// after the header with its line ends as they came.
struct Readable {
    const char* what;
    std::string input;
    Recipients to;
    Recipients cc;
    Recipients bcc;
    std::optional<std::string> subject;
    std::string text;
};

// The body cases show the transfer decoding: quoted-printable joins a line that ends in "=", drops
// trailing spaces, keeps a stray "=zz" as written and turns ISO-8859-1 into UTF-8 ("caf=E9" gives
// the two-byte é), and base64 is decoded across its line breaks.
TEST(PipedMail, ReadsWhatMailToolsWrite)
{
    // A folded field is joined, group names and comments drop out, and an empty group adds no one.
    // Encoded words in utf-8 or iso-8859-1 become UTF-8, while malformed look-alikes stay as
    // written. Decoded CR, LF and tab each become one space, so "a=0D=0Ab=09c" gives "a  b c". A
    // leading mbox From line is skipped, and a line that is no field ends the header.
    const Readable cases[] = {
        {"plain", "To: a@x.org\nSubject: Hi\n\nbody\n", {{"", "a@x.org"}}, {}, {}, "Hi", "body\n"},
        {"CR LF, no subject", "To: a@x.org\r\nX-Other: y\r\n\r\nline 1\r\nline 2\r\n", {{"", "a@x.org"}}, {}, {},
         std::nullopt, "line 1\r\nline 2\r\n"},
        {"folded list, quoted and plain names", "To: \"Smith, Jo\" <jo@x.org>,\r\n\tSam Lee\r\n <sam@x.org>\r\n\r\n",
         {{"Smith, Jo", "jo@x.org"}, {"Sam Lee", "sam@x.org"}}, {}, {}, std::nullopt, ""},
        {"groups and comments", "To: team: a@x.org (Al), b@x.org;, undisclosed-recipients:;\nCc: (no one)\n\n",
         {{"", "a@x.org"}, {"", "b@x.org"}}, {}, {}, std::nullopt, ""},
        {"every list, a Bcc without names", "To: a@x.org\nCC: Ops <ops@x.org>\nbcc: audit@x.org, \nBcc:\n\nx",
         {{"", "a@x.org"}}, {{"Ops", "ops@x.org"}}, {{"", "audit@x.org"}}, std::nullopt, "x"},
        {"encoded name", "To: =?utf-8?q?J=C3=B6_Smith?= <jo@x.org>\n\n", {{"J\xc3\xb6 Smith", "jo@x.org"}}, {}, {},
         std::nullopt, ""},
        {"encoded words over a fold", "Subject: =?UTF-8?B?U3TDtnJ1bmc=?=\n =?utf-8?q?_auf_web-01?= now\n\n", {}, {}, {},
         "St\xc3\xb6rung auf web-01 now", ""},
        {"Latin-1 word, look-alikes kept", "Subject: caf=?iso-8859-1?q?=E9?= =?utf-8?x?no?= a=?b\n\n", {}, {}, {},
         "caf\xc3\xa9 =?utf-8?x?no?= a=?b", ""},
        {"8-bit UTF-8 subject", "Subject: Gr\xc3\xbc\xc3\x9f" "e\n\n", {}, {}, {}, "Gr\xc3\xbc\xc3\x9f" "e", ""},
        {"control characters of a decoded subject", "Subject: =?utf-8?q?a=0D=0Ab=09c?=\n\n", {}, {}, {}, "a  b c", ""},
        {"quoted-printable Latin-1 body",
         "Content-Type: text/plain; charset=\"ISO-8859-1\"\nContent-Transfer-Encoding: Quoted-Printable\n\n"
         "caf=E9 =\nau lait  \n=3D=zz\n",
         {}, {}, {}, std::nullopt, "caf\xc3\xa9 au lait\n==zz\n"},
        {"base64 body", "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\nw6R\nnZSE=\n", {}, {},
         {}, std::nullopt, "\xc3\xa4ge!"},
        {"mbox line first", "From someone Mon Jan  1 00:00:00 2024\nTo: a@x.org\n\nx", {{"", "a@x.org"}}, {}, {},
         std::nullopt, "x"},
        {"text without an empty line", "To: a@x.org\nDisk full on web-01\n", {{"", "a@x.org"}}, {}, {}, std::nullopt,
         "Disk full on web-01\n"},
        {"header only", "To: a@x.org", {{"", "a@x.org"}}, {}, {}, std::nullopt, ""},
    };
    // A fresh mail and problem for each case, so nothing carries over from an earlier one; the
    // ASSERT ends the whole test at the first input refused, printing the reader's reason.
    for (const Readable& c : cases) {
        PipedMail mail;
        std::string problem;
        ASSERT_TRUE(ReadPipedMail(c.input, mail, problem)) << c.what << ": " << problem;
        EXPECT_EQ(Pairs(mail.to), c.to) << c.what;
        EXPECT_EQ(Pairs(mail.cc), c.cc) << c.what;
        EXPECT_EQ(Pairs(mail.bcc), c.bcc) << c.what;
        EXPECT_EQ(mail.subject, c.subject) << c.what;
        EXPECT_EQ(mail.text, c.text) << c.what;
    }
}

// A mail that comes with a Message-ID goes out with it; one without gets Quillo's own later.
TEST(PipedMail, KeepsTheMessageId)
{
    // The id is kept as written between its angle brackets, the fold and spaces around it dropped,
    // and only a header field counts, not a look-alike line in the text. The third field line is
    // exactly 998 characters: 12 for "Message-ID: " plus 3 + 982 + 1 for the value.
    const struct {
        std::string input;
        std::optional<std::string> messageId;
    } cases[] = {
        {"Message-ID: <20240101.1234@mail.example.org>\n\nx", "<20240101.1234@mail.example.org>"},
        {"message-id:\n  <a.b-c@[192.0.2.1]>  \n\nx", "<a.b-c@[192.0.2.1]>"},
        {"Message-ID: <a@" + std::string(982, 'x') + ">\n\nx", "<a@" + std::string(982, 'x') + ">"},
        {"To: a@x.org\n\nMessage-ID: <in@the.text>", std::nullopt},
    };
    for (const auto& c : cases) {
        PipedMail mail;
        std::string problem;
        ASSERT_TRUE(ReadPipedMail(c.input, mail, problem)) << c.input << ": " << problem;
        EXPECT_EQ(mail.messageId, c.messageId) << c.input;
    }
}

// The bound holds for the recipients of all fields together, each counted once, however the
// fields repeat.
TEST(PipedMail, BoundsTheRecipientsOfAllFieldsTogether)
{
    // Builds one field line of count addresses numbered from first, each followed by a comma, so
    // the list ends in an empty element the reader accepts; distinct numbers keep every address
    // different.
    const auto field = [](const char* name, std::size_t first, std::size_t count) {
        std::string line = std::string(name) + ": ";
        for (std::size_t i = first; i < first + count; ++i)
            line += "r" + std::to_string(i) + "@x.org,";
        return line + "\n";
    };
    // 600 + 300 + 100 = 1000 addresses over a To field and two Cc fields, which must add up to
    // exactly kMaxPipedRecipients.
    const std::string upToTheBound = field("To", 0, 600) + field("Cc", 600, 300) + field("Cc", 900, 100) + "\n";
    PipedMail mail;
    std::string problem;
    ASSERT_TRUE(ReadPipedMail(upToTheBound, mail, problem)) << problem;
    EXPECT_EQ(mail.to.size() + mail.cc.size(), kMaxPipedRecipients);
    // One more address in the second Cc field, 1001 in all; the refusal must name the Cc field,
    // where the count passed the bound.
    const std::string pastIt = field("To", 0, 600) + field("Cc", 600, 300) + field("Cc", 900, 101) + "\n";
    EXPECT_FALSE(ReadPipedMail(pastIt, mail, problem));
    EXPECT_NE(problem.find("the Cc field: more than 100 recipients"), std::string::npos) << problem;
}

TEST(PipedMail, RefusesWhatCannotBeReadAndSaysWhy)
{
    // Lists kMaxPipedRecipients + 1 addresses in one To field, since the loop runs while i is at
    // most the bound.
    std::string manyRecipients = "To: ";
    for (std::size_t i = 0; i <= kMaxPipedRecipients; ++i)
        manyRecipients += "r" + std::to_string(i) + "@x.org,";
    // Each input the reader must refuse, with a phrase its reason must hold: an unclosed quote,
    // bracket or comment, a second Subject or Message-ID, a charset or encoding it cannot read, or
    // 8-bit bytes that are not UTF-8.
    const struct {
        std::string input;
        const char* says;
    } cases[] = {
        {" To: a@x.org\n\n", "starts with a continuation line"},
        {"Subject: a\nSubject: b\n\n", "two Subject fields"},
        {"To: \"Jo <jo@x.org>\n\n", "the To field: a quoted name is not closed"},
        {"Cc: Jo <jo@x.org\n\n", "the Cc field: an angle bracket is not closed"},
        {"To: Jo <a@x.org> <b@x.org>\n\n", "two addresses"},
        {"To: a@x.org (note\n\n", "a comment is not closed"},
        {"To: a@x.org " + std::string(40, '(') + std::string(40, ')') + "\n\n", "nested too deep"},
        {"To: Jo Smith\n\n", "\"Jo Smith\" is not an address"},
        {"Bcc: Jo <>\n\n", "has no address"},
        {"To: =?koi8-r?b?8NLJ18XU?= <a@x.org>\n\n", "charset \"koi8-r\" cannot be read"},
        {"Subject: =?utf-8?q?=C3?=\n\n", "charset \"utf-8\" cannot be read"},
        {"Subject: caf\xe9\n\n", "not UTF-8"},
        {"To: M\xfcller <m@x.org>\n\n", "the To field: a name holds 8-bit text that is not UTF-8"},
        {"Cc: \"M\xfcller, Jo\" <m@x.org>\n\n", "the Cc field: a name holds 8-bit text that is not UTF-8"},
        {"Message-ID: <a@x>\nMessage-ID: <b@x>\n\n", "two Message-ID fields"},
        {"Message-ID: a@x.org\n\n", "the Message-ID field \"a@x.org\" is not one <id@domain>"},
        {"Message-ID: <no-domain>\n\n", "is not one <id@domain>"},
        {"Message-ID: <a b@x.org>\n\n", "is not one <id@domain>"},
        {"Message-ID: <@x.org>\n\n", "is not one <id@domain>"},
        {"Message-ID: <a@x.org> <b@x.org>\n\n", "is not one <id@domain>"},
        {"Message-ID: <a@caf\xc3\xa9.example>\n\n", "is not one <id@domain>"},
        {"Message-ID: <a@" + std::string(983, 'x') + ">\n\n", "is not one <id@domain>"},  // past a header line
        {"Content-Type: multipart/alternative; boundary=b\n\n--b\n", "multipart/alternative; -t reads plain text only"},
        {"Content-Type: text/html\n\n<p>x</p>", "text/html"},
        {"Content-Transfer-Encoding: x-uuencode\n\nbegin", "\"x-uuencode\" cannot be read"},
        {"Content-Transfer-Encoding: base64\n\nw6Rn!\n", "base64 text is broken"},
        {"Content-Transfer-Encoding: base64\n\nw6RnZ=E=\n", "base64 text is broken"},
        {"\n\ncaf\xe9", "not valid us-ascii"},
        {"Content-Type: text/plain; charset=windows-1252\n\ncaf\xe9", "not valid windows-1252"},
        {"X-Long: " + std::string(kMaxPipedHeaderBytes, 'x') + "\n\n", "longer than 64 KiB"},
        {manyRecipients + "\n\n", "more than 1000 recipients"},
    };
    for (const auto& c : cases) {
        PipedMail mail;
        std::string problem;
        // EXPECT rather than ASSERT, so one run reports every case; the reason only has to contain
        // the phrase, not equal it.
        EXPECT_FALSE(ReadPipedMail(c.input, mail, problem)) << c.says;
        EXPECT_NE(problem.find(c.says), std::string::npos) << "expected \"" << c.says << "\", got \"" << problem << "\"";
    }
}

}  // namespace
