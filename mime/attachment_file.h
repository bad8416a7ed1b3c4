#pragma once
// The files a message attaches: regular files named directly (platform/regular_file.h), so a
// FIFO or device is refused at once and a link planted under an attachment's name cannot send
// another file; and no larger than the base64 codec takes.
#include <string>

class CMimePart;

// A descriptor for reading the file, or -1 with errno set: as OpenRegularFile, or EFBIG for a
// file larger than CBase64Codec::kMaxEncodeLength.
int OpenAttachmentFile(const std::string& path);

// Whether every attachment in the tree below root (root included) opens as above; checked
// before a message is sent, so that a bad attachment fails before the transaction starts.
bool AttachmentsReadable(const CMimePart& root);
