#include "mime/mail_message.h"

#include "mime/date_text.h"
#include "mime/header_fold.h"
#include "mime/header_value.h"
#include "mime/header_word.h"
#include "mime/message_id.h"
#include "mime/quoted_printable.h"
#include "platform/text/ascii_text.h"

#include <algorithm>

namespace {

std::string JoinRendered(const std::vector<std::unique_ptr<CMailAddress>>& list, const std::string& charset)
{
    std::string joined;
    for (const auto& address : list) {
        if (!joined.empty()) joined += ", ";
        joined += OneLineValue(address->Render(charset));
    }
    return joined;
}

// Whether an extra header line, as it goes out, is a Message-ID field, which then stands in place
// of the message's own.
bool IsMessageIdLine(const std::string& extraLine)
{
    const std::string line = OneLineValue(extraLine);
    const std::size_t start = line.find_first_not_of(" \t");
    const std::size_t colon = line.find(':');
    if (start == std::string::npos || colon == std::string::npos || colon < start) return false;
    std::string_view name = std::string_view(line).substr(start, colon - start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return EqualsIgnoringAsciiCase(name, "message-id");
}

}  // namespace

CMailMessage::CMailMessage() : m_messageIdLeft(NewMessageIdLeft()) {}

CMailMessage::~CMailMessage() = default;

CMailMessage::AddressList* CMailMessage::ListOf(int kind)
{
    switch (kind) {
    case KindTo: return &m_toList;
    case KindCc: return &m_ccList;
    case KindBcc: return &m_bccList;
    default: return nullptr;
    }
}

const CMailMessage::AddressList* CMailMessage::ListOf(int kind) const
{
    return const_cast<CMailMessage*>(this)->ListOf(kind);
}

int CMailMessage::AppendRecipient(const CMailAddress& address, int kind)
{
    AddressList* list = ListOf(kind);
    if (!list) return -1;
    list->push_back(std::make_unique<CMailAddress>(address));
    return static_cast<int>(list->size()) - 1;
}

int CMailMessage::RecipientCount(int kind) const
{
    const AddressList* list = ListOf(kind);
    return list ? static_cast<int>(list->size()) : 0;
}

const CMailAddress* CMailMessage::RecipientAt(int index, int kind) const
{
    const AddressList* list = ListOf(kind);
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
    return (*list)[static_cast<std::size_t>(index)].get();
}

void CMailMessage::SetMessageText(const std::string& text)
{
    if (!m_mimeMode) {
        m_rootPart.AssignText(text);
        return;
    }
    if (CMimePart* child = m_rootPart.FindChildByType("text/plain")) {
        child->AssignText(text);
        return;
    }
    const std::string charset = m_rootPart.Charset();
    m_rootPart.AssignText("This is a multi-part message in MIME format");
    m_rootPart.SetContentType("multipart/mixed");
    CMimePart body;
    body.SetCharset(charset);
    body.AssignText(text);
    m_rootPart.AppendChild(body);
}

std::string CMailMessage::SinglePartBody() const
{
    return m_rootPart.QpEncode() ? QpEncode(m_rootPart.Text()) : m_rootPart.Text();
}

std::string CMailMessage::MessageId() const
{
    if (!messageId.empty()) return messageId;
    return "<" + m_messageIdLeft + "@" + MessageIdDomain(sender.address) + ">";
}

std::string_view CMailMessage::HeaderEnd(std::string_view header)
{
    const bool ended = header.size() >= 4 && header.substr(header.size() - 4) == "\r\n\r\n";
    return ended ? std::string_view() : std::string_view("\r\n");
}

std::string CMailMessage::QEncodeIfNeeded(const std::string& value) const
{
    return ::QEncodeIfNeeded(value, HeaderCharset(m_rootPart.Charset()));
}

// Every value goes out on one line (CR and LF runs become a space), encoded where it cannot go
// out as it stands, and every field is folded to lines a server and a reader take.
// A root with children is announced as multipart without a transfer encoding, which a multipart
// entity may not carry; any other root as its content type and charset, quoted-printable unless
// the root is set to go out as it stands: the header names what is sent.
// Extra header lines end without an empty line on the single-part path, where the transmitter
// sends one before the body; on the multipart path the header ends it here.
std::string CMailMessage::ComposeHeader() const
{
    const LocalTime now = m_clock ? m_clock() : CurrentLocalTime();
    const std::string charset = HeaderCharset(m_rootPart.Charset());
    const auto q = [this](const std::string& value) { return QEncodeIfNeeded(OneLineValue(value)); };

    std::string header;
    AppendFoldedField(header, "From: " + OneLineValue(sender.Render(charset)));
    AppendFoldedField(header, "To: " + JoinRendered(m_toList, charset));
    const std::string cc = JoinRendered(m_ccList, charset);
    if (!cc.empty()) AppendFoldedField(header, "Cc: " + cc);
    AppendFoldedField(header, "Subject: " + q(subject));
    AppendFoldedField(header, "Date: " + q(DateText(now)));
    if (std::none_of(m_extraHeaderLines.begin(), m_extraHeaderLines.end(), IsMessageIdLine))
        AppendFoldedField(header, "Message-ID: " + OneLineValue(MessageId()));
    AppendFoldedField(header, "X-Mailer: " + q(mailerName));

    const bool container = m_rootPart.ChildCount() > 0;
    const std::string type = OneLineValue(m_rootPart.ContentType());
    AppendFoldedField(header, "MIME-Version: 1.0");
    if (container) {
        AppendFoldedField(header, "Content-Type: " + type + "; boundary=\"" + OneLineValue(m_rootPart.Boundary()) + "\"");
    } else {
        AppendFoldedField(header, "Content-Type: " + type + "; charset=" + charset);
        if (m_rootPart.QpEncode()) AppendFoldedField(header, "Content-Transfer-Encoding: quoted-printable");
    }
    if (!replyTo.address.empty()) AppendFoldedField(header, "Reply-To: " + OneLineValue(replyTo.Render(charset)));

    bool extra = false;
    for (const std::string& line : m_extraHeaderLines) {
        std::string value = OneLineValue(line);
        // A blank line would end the header early (or, as white space alone, be no field); a
        // line that opens with white space would continue the field before it.
        const std::size_t start = value.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        value.erase(0, start);
        if (extra) header += "\r\n";
        // The header goes out between DATA and the end of data as it stands: a leading period
        // is doubled here, as in a text body, so the server's removal of one leaves it intact.
        header += FoldField(value[0] == '.' ? "." + value : value);
        extra = true;
    }
    header += "\r\n";
    if (extra && (container || m_mimeMode)) header += "\r\n";
    return header;
}
