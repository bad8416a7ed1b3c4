// The one way out for command lines and message data.
#include "smtp/smtp_connection.h"

#include <string>

bool CSMTPConnection::IsSafeCommandText(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool CSMTPConnection::SendCommand(std::string_view line, Secret secret)
{
    return Publicly(m_fault, [&] { return SendLines({&line, 1}, secret); });
}

bool CSMTPConnection::SendLines(std::span<const std::string_view> lines, Secret secret)
{
    for (const std::string_view line : lines) {
        if (!IsSafeCommandText(line))
            return StepFails(SessionFailure::Of(FailureCause::InvalidArgument,
                                                "a text for the server holds a line break or a NUL",
                                                ERROR_INVALID_PARAMETER));
    }
    // Made at its final size, so that no copy of a secret is left behind as it grows.
    std::size_t size = 0;
    for (const std::string_view line : lines)
        size += line.size() + 2;
    std::string wire;
    wire.reserve(size);
    for (const std::string_view line : lines) {
        if (m_transcript) {
            // "AUTH PLAIN <payload>" keeps its first two words; an answer in an exchange shows none.
            const std::size_t verbEnd = line.rfind("AUTH ", 0) == 0 ? line.find(' ', 5) : 0;
            if (secret == Secret::No)
                ReportLines(true, line);
            else if (verbEnd != 0 && verbEnd != std::string_view::npos)
                ReportLines(true, std::string(line.substr(0, verbEnd + 1)) + std::string(kMask));
            else
                ReportLines(true, kMask);
        }
        wire.append(line).append("\r\n");
    }
    const bool sent = Transmit(wire.data(), wire.size());
    if (secret == Secret::Yes)
        WipeText(wire);
    return sent;
}

bool CSMTPConnection::SendData(const char* data, std::size_t length)
{
    if (m_transcript) {
        // Lines are reported whole, however the data is cut into writes.
        m_sentPartial.append(data, length);
        std::size_t start = 0;
        for (std::size_t end; (end = m_sentPartial.find("\r\n", start)) != std::string::npos; start = end + 2)
            m_transcript(true, Redact(std::string_view(m_sentPartial).substr(start, end - start)));
        m_sentPartial.erase(0, start);
    }
    return Transmit(data, length);
}

bool CSMTPConnection::Transmit(const char* data, std::size_t length)
{
    if (!m_reading.quiet)
        m_replyArrived = false;
    SessionFailure failure;
    return m_transport->Write(data, length, failure) || StepFails(std::move(failure));
}
