// Composed messages that a server once refused (header lines over 998 characters) or got with
// raw control bytes go through the SMTP client to a real server, aiosmtpd on loopback, which
// must accept them; what it stored is the message we composed and reads back exactly. An address
// the envelope cannot carry without SMTPUTF8 is refused before anything is sent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message_readers.h"
#include "mime/mail_message.h"
#include "smtp/smtp_connection.h"
#include "tests/smtp/plain_session.h"
#include "temp_folder.h"
#include "tests/support/smtp_sink.h"

using quillo::test::SmtpSink;

namespace {

const char* const kFrom = "me@example.org";
const char* const kTo = "5551234@sms.example";

// The message of the Send command at a fixed moment, so the header composed again for the
// comparison is the one that was sent.
void FillSms(CMailMessage& message, const std::string& subject)
{
    message.SetClock([] { return LocalTimeAt(1765000000); });
    message.sender = CMailAddress(kFrom);
    message.AppendRecipient(CMailAddress(kTo), KindTo);
    message.AppendRecipient(CMailAddress(kFrom), KindBcc);
    message.mailerName = "Quillo Version 1.0";
    message.subject = subject;
    message.SetMessageText("See you at 8");
}

class ServerAcceptance : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(m_connection.OpenSession(quillo::test::PlainSession(m_sink.Port())))
            << GetLastError();
    }

    SmtpSink m_sink;
    CSMTPConnection m_connection;
};

}  // namespace

TEST_F(ServerAcceptance, HardSubjectsAndLongRecipientListsArriveExactly)
{
    std::string words;
    for (int i = 0; words.size() < 1000; ++i) words += (i ? " w" : "w") + std::to_string(i);
    std::string cyrillic;  // 250 letters, 500 bytes of UTF-8 and over 1000 once encoded
    for (int i = 0; i < 250; ++i) cyrillic += i % 10 == 9 ? "\xd0\xb9 " : "\xd0\xb9";
    static constexpr char kTyped[] = "clear \x1b[2J bell \x07 nul \0 cut?";
    const std::string subjects[] = {words, std::string(1000, 'x'), cyrillic, std::string(kTyped, sizeof kTyped - 1),
                                    "many recipients"};

    std::size_t stored = 0;
    for (const std::string& subject : subjects) {
        SCOPED_TRACE(subject.substr(0, 20));
        CMailMessage message;
        FillSms(message, subject);
        std::vector<std::pair<std::string, std::string>> to{{"", kTo}};
        if (subject == "many recipients") {
            for (int i = 0; i < 210; ++i) {
                const std::string address = "user" + std::to_string(i) + "@example.org";
                message.AppendRecipient(CMailAddress(address), i < 149 ? KindTo : KindCc);
                if (i < 149) to.emplace_back("", address);
            }
        }
        ASSERT_TRUE(m_connection.SendMail(message)) << GetLastError() << " " << m_connection.GetLastReply();
        ASSERT_TRUE(m_sink.WaitForMessages(++stored));
        const SmtpSink::Message received = m_sink.Messages().back();
        EXPECT_EQ(received.rcptTos.size(), static_cast<std::size_t>(message.RecipientCount(KindTo) +
                                                                    message.RecipientCount(KindCc) + 1));
        EXPECT_EQ(received.data, Received(DataText(message)));
        EXPECT_EQ(received.data.find_first_of(std::string("\x1b\x07\0", 3)), std::string::npos);

        Expectations expected;
        expected.Header("Subject", subject);
        expected.Addresses("To", to);
        expected.Absent("Bcc");
        expected.Leaf(0, "text/plain", "See you at 8\r\n");
        EXPECT_EQ(ReadBack(received.data, expected, m_dir), "") << received.data;
    }
}

TEST_F(ServerAcceptance, EightBitEnvelopeAddressIsRefusedBeforeMailFrom)
{
    const std::string eightBit = "m\xc3\xbcller@example.org";
    constexpr int kSender = -1;
    for (const int where : {kSender, int{KindTo}, int{KindCc}, int{KindBcc}}) {
        SCOPED_TRACE(where);
        CMailMessage message;
        FillSms(message, "Hi");
        if (where == kSender) {
            message.sender = CMailAddress(eightBit);
        } else {
            message.AppendRecipient(CMailAddress(eightBit), where);
        }
        SetLastError(0);
        EXPECT_FALSE(m_connection.SendMail(message));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Nothing of those reached the server: a whole transaction on the same session still goes
    // through, and it is the only one stored. A display name may hold 8-bit letters.
    CMailMessage message;
    FillSms(message, "Hi");
    message.sender = CMailAddress("J\xc3\xb6rg M\xc3\xbcller", kFrom);
    ASSERT_TRUE(m_connection.SendMail(message)) << GetLastError() << " " << m_connection.GetLastReply();
    ASSERT_TRUE(m_sink.WaitForMessages(1));
    const std::vector<SmtpSink::Message> messages = m_sink.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mailFrom, kFrom);
    EXPECT_EQ(messages[0].rcptTos, (std::vector<std::string>{kTo, kFrom}));
}
