/*
 * Adds one recipient line to the recipient file by building its whole new content in memory and
 * handing it to ReplaceFileSafely, with the read and the write both under one ReplaceLock.
 * WithRecipientLine is the text step, AppendRecipientLine the locked file step, and
 * DescribeAppendFailure turns the errno of a failure into a sentence.
 */
#include "app/core/recipient_append.h"

#include "app/core/account_file.h"
#include "app/core/recipient_list.h"
#include "platform/regular_file.h"
#include "platform/safe_replace.h"

#include <cerrno>
#include <cstring>

std::string WithRecipientLine(std::string_view content, std::string_view line)
{
    // Example: "a\r\nb" with line "c" gives "a\r\nb\r\nc\r\n"; "a" followed by a Ctrl+Z and "zz"
    // gives "a\nc\n", then the Ctrl+Z and "zz".
    const std::size_t end = content.find(kRecipientTextEnd);
    const std::string_view text = content.substr(0, end);
    const std::size_t firstBreak = text.find('\n');
    // Only the first line break decides; a text that opens with a lone "\n", or has no break at
    // all, uses LF.
    const char* lineEnd = firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r'
                              ? "\r\n"
                              : "\n";
    std::string result(text);
    // Empty content gets no line end first, so the new line becomes the file's first line.
    if (!result.empty() && result.back() != '\n')
        result += lineEnd;
    result.append(line);
    result += lineEnd;
    if (end != std::string_view::npos)
        result.append(content.substr(end));
    return result;
}

bool AppendRecipientLine(const std::string& path, std::string_view line)
{
    // Read under the file's lock, so that another Add at the same time (another window, a script)
    // is read here instead of being overwritten; and through the same link that the replacement
    // will write through.
    ReplaceLock lock;
    std::string resolved;
    if (!lock.Acquire(path) || !ResolveWithinFolder(path, resolved))
        return false;
    std::string content;
    // A missing file (ENOENT) reads as empty, so the first Add makes the file.
    if (!ReadRegularFile(resolved, kMaxRecipientFileBytes, content) && errno != ENOENT)
        return false;
    return ReplaceFileSafely(path, WithRecipientLine(content, line));
}

std::string DescribeAppendFailure(const std::string& path, int error)
{
    // These cases reuse DescribeWriteFailure's wording; the 8 MiB in the EFBIG sentence is
    // kMaxRecipientFileBytes (8 << 20).
    switch (error) {
    case ELOOP:
    case EISDIR:
    case EINVAL:
        return DescribeWriteFailure(path, error);
    case EFBIG:
        return path + " is too large to add to (more than 8 MiB); the list is as it was.";
    case EWOULDBLOCK:
        return DescribeWriteFailure(path, error);
    default:
        return "It could not be written (" + std::string(std::strerror(error)) + "); the list is as it was.";
    }
}
