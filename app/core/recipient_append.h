#pragma once
// Adding a recipient to the recipient file: the file is replaced whole (a temporary file beside it
// and a rename), so a failure or a crash leaves the old list whole; what it held is kept byte for
// byte, the new line after it.
#include <cstddef>
#include <string>
#include <string_view>

// A larger recipient file is refused rather than rewritten (EFBIG).
inline constexpr std::size_t kMaxRecipientFileBytes = 8 << 20;

// content with line added as its last line. A last line without a line end gets one first; the
// line ends as the file's first line does (CR LF or LF; LF for a file without line ends). Where a
// Ctrl+Z ends the text for the list's reader, the line goes before it, so that it is read.
std::string WithRecipientLine(std::string_view content, std::string_view line);

// Adds line to the file at path (made when missing), holding the file's ReplaceLock from the read
// to the replacement. False, with errno telling why and the file as it was, when path is no
// regular file within its folder (ResolveWithinFolder), another change holds the lock too long
// (EWOULDBLOCK), it holds more than kMaxRecipientFileBytes, or it cannot be replaced
// (ReplaceFileSafely).
bool AppendRecipientLine(const std::string& path, std::string_view line);

// Why adding failed, for a person: one sentence from the errno of the failure.
std::string DescribeAppendFailure(const std::string& path, int error);
