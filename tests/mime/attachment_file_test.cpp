// Which files may be attached, and the check of a whole tree of parts.
#include "mime/attachment_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "mime/base64_codec.h"
#include "mime/mime_part.h"
#include "temp_folder.h"

namespace {

using AttachmentFile = TempFolderTest;

// Files up to the codec's limit open; a larger one fails before it would be read whole.
TEST_F(AttachmentFile, SizeIsLimitedToWhatTheCodecTakes)
{
    const std::string largest = Write("largest.bin", "");
    ASSERT_EQ(::truncate(largest.c_str(), off_t{CBase64Codec::kMaxEncodeLength}), 0);  // sparse
    const std::string huge = Write("huge.bin", "");
    ASSERT_EQ(::truncate(huge.c_str(), off_t{CBase64Codec::kMaxEncodeLength} + 1), 0);

    const int fd = OpenAttachmentFile(largest);
    EXPECT_GE(fd, 0);
    ::close(fd);
    errno = 0;
    EXPECT_EQ(OpenAttachmentFile(huge), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(OpenAttachmentFile((m_dir / "missing").string()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(AttachmentFile, EveryAttachmentOfTheTreeIsChecked)
{
    CMimePart good;
    good.SetFilePath(Write("good.txt", "x"));
    CMimePart bad;
    const std::string fifo = (m_dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bad.SetFilePath(fifo);

    CMimePart root;
    EXPECT_TRUE(AttachmentsReadable(root));  // no attachment at all
    root.AppendChild(good);
    CMimePart inner;
    inner.AppendChild(good);
    root.AppendChild(inner);
    EXPECT_TRUE(AttachmentsReadable(root));

    inner.AppendChild(bad);  // a grandchild
    root.AppendChild(inner);
    EXPECT_FALSE(AttachmentsReadable(root));
    EXPECT_FALSE(AttachmentsReadable(bad));

    // The body of such a part fails at once as well.
    char* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_FALSE(bad.EmitBody(buffer, length));
    EXPECT_EQ(buffer, nullptr);
}

}  // namespace
