/*
 * Opens attachments as regular files and refuses any larger than the base64 codec encodes, closing
 * the descriptor and setting EFBIG. AttachmentsReadable opens and closes each file path in the
 * part tree, depth first, stopping at the first failure.
 */
#include "mime/attachment_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mime/base64_codec.h"
#include "mime/mime_part.h"
#include "platform/regular_file.h"

int OpenAttachmentFile(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return -1;
    struct stat st {};
    // A failing fstat counts as too large.
    const bool fits = ::fstat(fd, &st) == 0 &&
                      static_cast<unsigned long long>(st.st_size) <= CBase64Codec::kMaxEncodeLength;
    if (fits)
        return fd;
    ::close(fd);
    errno = EFBIG;
    return -1;
}

bool AttachmentsReadable(const CMimePart& root)
{
    if (!root.FilePath().empty()) {
        const int fd = OpenAttachmentFile(root.FilePath());
        if (fd < 0)
            return false;
        ::close(fd);
    }
    for (int i = 0; i < root.ChildCount(); ++i) {
        if (!AttachmentsReadable(*root.ChildAt(i)))
            return false;
    }
    return true;
}
