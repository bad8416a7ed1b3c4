// Message transmission over an open session: envelope, DATA, header, body, end of data.
#include "smtp/smtp_connection.h"

#include "mime/attachment_file.h"
#include "mime/mail_message.h"
#include "smtp/reply_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr RecipientKind kKindsInOrder[] = {KindTo, KindCc, KindBcc};

constexpr const char* kUnasked = "the server sent a reply that no command asked for";

constexpr const char* kUnreadable = "an attached file cannot be read";

constexpr const char* kBadEnvelope =
    "an envelope address holds a character it cannot carry (<, >, a space, a control character or an 8-bit byte)";

bool EnvelopeIsSafe(const CMailMessage& message)
{
    if (!CSMTPConnection::IsEnvelopeAddress(message.sender.address))
        return false;
    for (RecipientKind kind : kKindsInOrder) {
        for (int i = 0; i < message.RecipientCount(kind); ++i) {
            const CMailAddress* recipient = message.RecipientAt(i, kind);
            if (recipient != nullptr && !CSMTPConnection::IsEnvelopeAddress(recipient->address))
                return false;
        }
    }
    return true;
}

}  // namespace

// Every envelope address must stand alone between its angle brackets: a "<", ">" or space
// would end the path early and let the rest be read as parameters ("a@x.org> SIZE=1"), a
// control character could end the line, and an 8-bit address needs SMTPUTF8, which this
// client does not speak. Checked before MAIL FROM, so a bad recipient does not leave a
// half-open transaction behind.
bool CSMTPConnection::IsEnvelopeAddress(std::string_view address)
{
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '<' || c == '>')
            return false;
    }
    return true;
}

bool CSMTPConnection::SendMail(const CMailMessage& message)
{
    // Each reply of the transaction is read on its own, and what comes with it is kept for the
    // checks before the next command, which find a reply that came before its command.
    return Publicly(m_failure, [&] {
        const ReplyMode oneAtATime(*this, &ReplyReading::oneAtATime);
        return Transact(message);
    });
}

bool CSMTPConnection::Transact(const CMailMessage& message)
{
    m_failure = {};
    m_failed = false;
    m_endOfDataSent = false;
    EnterStage(SessionStage::MailFrom);
    if (!EnvelopeIsSafe(message)) {
        Fail(SessionFailure::Of(FailureCause::InvalidOptions, kBadEnvelope, ERROR_INVALID_PARAMETER));
        return false;
    }
    // An attachment that cannot be read (missing, a FIFO or device, a link) fails here, not
    // after the server has taken DATA and waits for the message.
    if (!AttachmentsReadable(message.RootPart())) {
        Fail(SessionFailure::Of(FailureCause::UnreadableAttachment, kUnreadable, ERROR_OPEN_FAILED));
        return false;
    }
    if (!SendEnvelope(message))
        return false;

    // The server takes the message now, and answers it only after the end of data.
    if (!ExpectNothingUnasked("the server replied before it had the message"))
        return false;
    // A failure inside the message text leaves the server reading text: no command (no QUIT)
    // can follow, and a connection that ends there abandons the transaction.
    const auto abandon = [this] {
        Fail();
        DropConnection();
        return false;
    };
    const std::string header = message.ComposeHeader();
    if (!SendData(header.data(), header.size()))
        return abandon();

    const CMimePart& root = message.RootPart();
    bool bodySent;
    if (root.ChildCount() > 0 || message.MimeMode()) {
        // The message header stands in for the root's own header block.
        bodySent = SendPart(root, true);
    } else {
        const std::string body = message.SinglePartBody();
        const std::string_view headerEnd = CMailMessage::HeaderEnd(header);
        bodySent = (headerEnd.empty() || SendData(headerEnd.data(), headerEnd.size()))
                   && SendData(body.data(), body.size());
    }
    if (!bodySent)
        return abandon();

    if (!ExpectNothingUnasked("the server replied before it had the whole message"))
        return false;
    EnterStage(SessionStage::EndOfData);
    if (!SendData("\r\n.\r\n", 5))
        return abandon();
    m_endOfDataSent = true;
    const ReplyMode delivery(*this, &ReplyReading::delivery);
    return ExpectStepReply(250);
}

bool CSMTPConnection::ExpectStepReply(std::int32_t code)
{
    if (ExpectReply(code))
        return true;
    m_fault.stepFailed = true;
    Fail();
    return false;
}

bool CSMTPConnection::ExpectNothingUnasked(const std::string& what)
{
    const std::string unasked = TakeUnasked();
    if (unasked.empty())
        return true;
    HoldAsReply(unasked);
    SessionFailure failure = WrongReply();
    if (unasked.rfind("421", 0) != 0) {
        failure.cause = FailureCause::OutOfStep;
        failure.detail = what + ": \"" + PrintableLine(unasked) + "\"";
    }
    failure.stepFailed = true;
    Fail(std::move(failure));
    DropConnection();
    return false;
}

bool CSMTPConnection::ExpectRecipientReply()
{
    if (ExpectReply(250))
        return true;
    // The last line of a reply with no 250 line, judged by its own code: a line without a
    // number keeps the code of an earlier reply, which must not accept this one.
    const bool accepted = m_replyArrived && (m_lastReplyCode == 251 || m_lastReplyCode == 252)
                          && m_lastReply.compare(0, 3, std::to_string(m_lastReplyCode)) == 0;
    if (accepted)
        m_fault = {};
    else
        m_fault.stepFailed = true;
    return accepted;
}

void CSMTPConnection::ResetTransaction()
{
    // Only a server that answered is still in step; a silent or closed one gets nothing more.
    if (!m_replyArrived || !m_connected)
        return;
    Quietly([this] {
        if (SendCommand("RSET"))
            ExpectReply(250);
    });
}

// The envelope's commands in order: MAIL FROM, every RCPT TO, DATA.
std::vector<CSMTPConnection::TransactionCommand> CSMTPConnection::EnvelopeOf(const CMailMessage& message)
{
    std::vector<TransactionCommand> commands{
        {"MAIL FROM:<" + message.sender.address + ">", SessionStage::MailFrom, 250}};
    for (RecipientKind kind : kKindsInOrder) {
        for (int i = 0; i < message.RecipientCount(kind); ++i) {
            if (const CMailAddress* recipient = message.RecipientAt(i, kind))
                commands.push_back({"RCPT TO:<" + recipient->address + ">", SessionStage::Recipient, 250});
        }
    }
    commands.push_back({"DATA", SessionStage::Data, 354});
    return commands;
}

bool CSMTPConnection::SendEnvelope(const CMailMessage& message)
{
    const std::vector<TransactionCommand> commands = EnvelopeOf(message);
    // With PIPELINING the whole envelope is one flight, one write (RFC 2920); without it each
    // command is a flight of its own, sent once the reply before it has come.
    const std::size_t flightSize = m_extensions.pipelining ? commands.size() : 1;

    // The replies of a flight are read in order, each judged as its command needs. The first
    // refusal decides the outcome; the replies after it in its flight are still read, to stay in
    // step, and no flight follows.
    bool refused = false;
    bool dataAccepted = false;
    std::string refusal;
    std::int32_t refusalCode = 0;
    for (std::size_t first = 0; first < commands.size() && !refused; first += flightSize) {
        const std::size_t end = std::min(commands.size(), first + flightSize);
        if (first > 0)
            EnterStage(commands[first].stage);
        if (!ExpectNothingUnasked(kUnasked))
            return false;
        std::vector<std::string_view> lines;
        for (std::size_t i = first; i < end; ++i)
            lines.push_back(commands[i].line);
        if (!SendLines(lines, Secret::No)) {
            Fail();
            return false;
        }
        for (std::size_t i = first; i < end; ++i) {
            const TransactionCommand& command = commands[i];
            if (i > first)
                EnterStage(command.stage);
            const bool accepted =
                command.stage == SessionStage::Recipient ? ExpectRecipientReply() : ExpectReply(command.accepts);
            if (accepted) {
                dataAccepted = command.stage == SessionStage::Data;
                continue;
            }
            if (!refused) {
                m_fault.stepFailed = true;
                Fail();
                refused = true;
                refusal = m_lastReply;
                refusalCode = m_lastReplyCode;
            }
            if (!m_replyArrived)
                break;  // silence or a close: nothing more will come in step
        }
    }
    if (!refused)
        return true;
    m_lastReply = refusal;
    m_lastReplyCode = refusalCode;
    if (dataAccepted) {
        // The server takes everything now as message text: no command can take the transaction
        // back, and an end of data would deliver the message, empty, to the recipients it took.
        // A connection that ends inside the message text abandons the transaction (RFC 5321
        // 4.1.1.4), so the connection is dropped.
        DropConnection();
        m_failure.cause = FailureCause::Abandoned;
        m_failure.detail = std::string("DATA was accepted although ")
                           + (m_failure.stage == SessionStage::MailFrom ? "the sender" : "a recipient")
                           + " was refused: the connection was dropped so that the message goes to no one";
        return false;
    }
    ResetTransaction();
    return false;
}

bool CSMTPConnection::SendRecipient(const CMailAddress& recipient)
{
    return Publicly(m_fault, [&] {
        if (!IsEnvelopeAddress(recipient.address))
            return StepFails(SessionFailure::Of(FailureCause::InvalidArgument, kBadEnvelope, ERROR_INVALID_PARAMETER));
        return SendCommand("RCPT TO:<" + recipient.address + ">") && ExpectRecipientReply();
    });
}

bool CSMTPConnection::SendPart(const CMimePart& part, bool skipHeader)
{
    return Publicly(m_fault, [&] {
        // One piece made by the part: produced, sent with one write, freed at once. A piece the
        // part cannot produce ends the part; a failed send is remembered and the part goes on.
        bool sentAll = true;
        const auto sendPiece = [&](bool (CMimePart::*emit)(char*&, std::size_t&) const) {
            char* buffer = nullptr;
            std::size_t length = 0;
            if (!(part.*emit)(buffer, length))
                return StepFails(SessionFailure::Of(FailureCause::UnreadableAttachment, kUnreadable));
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
    });
}
