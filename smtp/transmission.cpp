// Message transmission over an open session: envelope, DATA, header, body, end of data.
#include "smtp/smtp_connection.h"

#include "mime/attachment_file.h"
#include "mime/mail_message.h"
#include "mime/quoted_printable.h"

#include <string>
#include <vector>

namespace {

constexpr RecipientKind kKindsInOrder[] = {KindTo, KindCc, KindBcc};

// Every envelope address must fit in its command line and be ASCII: an 8-bit address needs
// SMTPUTF8, which this client does not speak, and would reach the server mangled. Checked
// before MAIL FROM, so a bad recipient does not leave a half-open transaction behind.
bool IsEnvelopeAddress(const std::string& address)
{
    for (const char c : address) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    }
    return CSMTPConnection::IsSafeCommandText(address);
}

bool EnvelopeIsSafe(const CMailMessage& message)
{
    if (!IsEnvelopeAddress(message.sender.address))
        return false;
    for (RecipientKind kind : kKindsInOrder) {
        for (int i = 0; i < message.RecipientCount(kind); ++i) {
            const CMailAddress* recipient = message.RecipientAt(i, kind);
            if (recipient != nullptr && !IsEnvelopeAddress(recipient->address))
                return false;
        }
    }
    return true;
}

}  // namespace

bool CSMTPConnection::SendMail(const CMailMessage& message)
{
    m_failure = {};
    EnterStage(SessionStage::MailFrom);
    if (!EnvelopeIsSafe(message)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        Fail(FailureCause::InvalidOptions, "an envelope address holds a line break or a NUL");
        return false;
    }
    // An attachment that cannot be read (missing, a FIFO or device, a link) fails here, not
    // after the server has taken DATA and waits for the message.
    if (!AttachmentsReadable(message.RootPart())) {
        SetLastError(ERROR_OPEN_FAILED);
        Fail(FailureCause::None, "an attached file cannot be read");
        return false;
    }
    if (m_extensions.pipelining) {
        if (!SendEnvelopePipelined(message))
            return false;
    } else {
        if (!SendCommand("MAIL FROM:<" + message.sender.address + ">")) {
            Fail();
            return false;
        }
        if (!ExpectStepReply(250))
            return false;
        for (RecipientKind kind : kKindsInOrder) {
            for (int i = 0; i < message.RecipientCount(kind); ++i) {
                const CMailAddress* recipient = message.RecipientAt(i, kind);
                if (recipient == nullptr)
                    continue;
                EnterStage(SessionStage::Recipient);
                if (!SendRecipient(*recipient)) {
                    Fail();
                    return false;
                }
            }
        }
        EnterStage(SessionStage::Data);
        if (!SendCommand("DATA")) {
            Fail();
            return false;
        }
        if (!ExpectStepReply(354))
            return false;
    }

    const std::string header = message.ComposeHeader();
    if (!SendData(header.data(), header.size())) {
        Fail();
        return false;
    }

    const CMimePart& root = message.RootPart();
    bool bodySent;
    if (root.ChildCount() > 0 || message.MimeMode()) {
        // The message header stands in for the root's own header block.
        bodySent = SendPart(root, true);
    } else {
        // The header declares quoted-printable, so the text goes out encoded when the
        // root says so; the stored text already has CR LF line ends and doubled periods.
        const std::string body = root.QpEncode() ? QpEncode(root.Text()) : root.Text();
        bodySent = SendData("\r\n", 2) && SendData(body.data(), body.size());
    }
    if (!bodySent) {
        Fail();
        return false;
    }

    EnterStage(SessionStage::EndOfData);
    if (!SendData("\r\n.\r\n", 5)) {
        Fail();
        return false;
    }
    return ExpectStepReply(250);
}

bool CSMTPConnection::ExpectStepReply(std::int32_t code)
{
    if (ExpectReply(code))
        return true;
    SetLastError(ERROR_BAD_COMMAND);
    Fail();
    return false;
}

bool CSMTPConnection::SendEnvelopePipelined(const CMailMessage& message)
{
    // MAIL FROM, every RCPT TO and DATA leave in one write (RFC 2920).
    std::vector<std::string> commands{"MAIL FROM:<" + message.sender.address + ">"};
    for (RecipientKind kind : kKindsInOrder) {
        for (int i = 0; i < message.RecipientCount(kind); ++i) {
            if (const CMailAddress* recipient = message.RecipientAt(i, kind))
                commands.push_back("RCPT TO:<" + recipient->address + ">");
        }
    }
    commands.emplace_back("DATA");
    std::string batch;
    for (const std::string& command : commands) {
        ReportLines(true, command);
        batch.append(command).append("\r\n");
    }
    if (!Transmit(batch.data(), batch.size())) {
        Fail();
        return false;
    }

    // The replies in order, each judged as the single-command path judges it. The first
    // refusal decides the outcome; the replies after it are still read, to stay in step.
    bool refused = false;
    bool dataAccepted = false;
    std::string refusal;
    std::int32_t refusalCode = 0;
    m_splitReplies = true;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const bool isData = i + 1 == commands.size();
        if (i > 0)
            EnterStage(isData ? SessionStage::Data : SessionStage::Recipient);
        if (ExpectReply(isData ? 354 : 250)) {
            dataAccepted = isData;
            continue;
        }
        SetLastError(ERROR_BAD_COMMAND);
        if (!refused) {
            Fail();
            refused = true;
            refusal = m_lastReply;
            refusalCode = m_lastReplyCode;
        }
        if (!m_replyArrived)
            break;  // silence or a close: nothing more will come in step
    }
    m_splitReplies = false;
    if (!refused)
        return true;
    if (dataAccepted) {
        // The server takes everything now as message text: no command can take the transaction
        // back, and an end of data would deliver the message, empty, to the recipients it took.
        // A connection that ends inside the message text abandons the transaction (RFC 5321
        // 4.1.1.4), so the connection is dropped.
        DropConnection();
        m_failure.cause = FailureCause::Abandoned;
        m_failure.detail = "DATA was accepted although a recipient was refused: the connection was "
                           "dropped so that the message goes to no one";
    }
    m_lastReply = refusal;
    m_lastReplyCode = refusalCode;
    SetLastError(ERROR_BAD_COMMAND);
    return false;
}

bool CSMTPConnection::SendRecipient(const CMailAddress& recipient)
{
    if (!SendCommand("RCPT TO:<" + recipient.address + ">"))
        return false;
    if (!ExpectReply(250)) {
        SetLastError(ERROR_BAD_COMMAND);
        return false;
    }
    return true;
}

bool CSMTPConnection::SendPart(const CMimePart& part, bool skipHeader)
{
    // One piece made by the part: produced, sent with one write, freed at once. A piece the
    // part cannot produce ends the part; a failed send is remembered and the part goes on.
    bool sentAll = true;
    const auto sendPiece = [&](bool (CMimePart::*emit)(char*&, std::size_t&) const) {
        char* buffer = nullptr;
        std::size_t length = 0;
        if (!(part.*emit)(buffer, length))
            return false;
        if (!SendData(buffer, length))
            sentAll = false;
        CMimePart::DiscardBuffer(buffer);
        return true;
    };

    if (!skipHeader && !sendPiece(&CMimePart::EmitHeader))
        return false;
    if (!sendPiece(&CMimePart::EmitBody))
        return false;
    for (int i = 0; i < part.ChildCount() && sentAll; ++i)
        sentAll = SendPart(*part.ChildAt(i), false);
    if (part.ChildCount() > 0 && !sendPiece(&CMimePart::EmitClosing))
        return false;
    return sentAll;
}
