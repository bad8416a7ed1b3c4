/*
 * Builds the wire form of a single-part message, then rewrites it byte by byte: CR LF becomes LF,
 * a ".." at the start of a line loses one period, and a missing final line end is added.
 */
#include "send/message_file.h"

#include "mime/mail_message.h"

std::string RenderMessageFile(const CMailMessage& mail)
{
    const std::string header = mail.ComposeHeader();
    const std::string wire = header + std::string(CMailMessage::HeaderEnd(header)) + mail.SinglePartBody();
    std::string file;
    file.reserve(wire.size() + 1);
    bool lineStart = true;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == '\r' && i + 1 < wire.size() && wire[i + 1] == '\n')
            continue;
        if (lineStart && wire[i] == '.' && i + 1 < wire.size() && wire[i + 1] == '.')
            ++i;
        file += wire[i];
        lineStart = wire[i] == '\n';
    }
    if (!file.empty() && file.back() != '\n')
        file += '\n';
    return file;
}
