/*
 * Implements a MIME tree in which each part owns its children through raw pointers; children are
 * deep-copied when the part is copied and deleted with it. Text is normalised when assigned, so
 * emitting it only encodes it. Each part yields its header block, which opens with the parent's
 * delimiter, then its body, and for a container the closing delimiter. Every buffer is made with
 * new[] and goes back through DiscardBuffer. Attachments are read from disk and base64-encoded
 * only when their body is emitted.
 */
#include "mime/mime_part.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "mime/attachment_file.h"
#include "mime/header_fold.h"
#include "mime/header_parameter.h"
#include "mime/header_value.h"
#include "mime/header_word.h"
#include "mime/quoted_printable.h"
#include "platform/uuid.h"

namespace {

// Base64 body lines are cut at this many characters, and each is followed by CR LF.
constexpr std::size_t kBase64LineLength = 76;

// Hands the text out as a new zero-terminated buffer.
bool Hand(const std::string& text, char*& buffer, std::size_t& length)
{
    // The +1 copies the terminating zero too, while length leaves it out.
    buffer = new char[text.size() + 1];
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    length = text.size();
    return true;
}

// Reads the whole of an existing regular file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data)
{
    const int fd = OpenAttachmentFile(path);
    if (fd < 0) return false;
    struct stat st {};
    // Only a regular file no larger than the codec's encode limit is read, so a directory or a
    // device fails here.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= CBase64Codec::kMaxEncodeLength;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            // A read cut short by a signal is retried, and any other error or a zero read ends in
            // failure.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) ok = false;  // an error, or the file shrank under us
            else done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

// Each new part gets its own UUID boundary, so parts built separately get distinct delimiters.
CMimePart::CMimePart() : m_boundary(CreateUuidString()) {}

CMimePart::CMimePart(const CMimePart& other)
{
    CopyFrom(other);
}

CMimePart& CMimePart::operator=(const CMimePart& other)
{
    // Self-assignment returns at once, because otherwise DeleteChildren would delete the children
    // that are about to be copied.
    if (this == &other) return *this;
    // The source may lie inside this part's own subtree: copy it before the children go.
    CMimePart copy(other);
    DeleteChildren();
    CopyFrom(copy);
    return *this;
}

CMimePart::~CMimePart()
{
    DeleteChildren();
}

void CMimePart::CopyFrom(const CMimePart& other)
{
    m_filePath = other.m_filePath;
    m_text = other.m_text;
    m_attachmentName = other.m_attachmentName;
    m_contentType = other.m_contentType;
    m_charset = other.m_charset;
    m_contentBase = other.m_contentBase;
    m_contentId = other.m_contentId;
    m_contentLocation = other.m_contentLocation;
    // The parent pointer is taken over as it is; the child loop below and AppendChild set it to
    // the real owner.
    m_parent = other.m_parent;
    m_boundary = other.m_boundary;
    m_qpEncode = other.m_qpEncode;
    m_children.reserve(other.m_children.size());
    for (const CMimePart* child : other.m_children) {
        auto copy = std::make_unique<CMimePart>(*child);
        copy->m_parent = this;
        m_children.push_back(copy.release());
    }
}

void CMimePart::DeleteChildren()
{
    for (CMimePart* child : m_children) delete child;
    m_children.clear();
}

void CMimePart::AssignText(const std::string& text)
{
    // Every CR LF, lone CR and lone LF becomes one CR LF; a period that starts a line is doubled.
    std::string stored;
    stored.reserve(text.size() + text.size() / 16 + 2);
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A CR directly followed by LF is one line end: "a\r\nb" and "a\nb" both store
            // "a\r\nb", while "a\r\rb" stores two line ends.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            stored += "\r\n";
            lineStart = true;
            continue;
        }
        // This way the server does not take a line holding a lone "." for the end of the data.
        if (lineStart && c == '.') stored += '.';
        stored += c;
        lineStart = false;
    }
    m_text = std::move(stored);
    m_contentType = "text/plain";
}

int CMimePart::AppendChild(const CMimePart& part)
{
    auto copy = std::make_unique<CMimePart>(part);
    copy->m_parent = this;
    CMimePart* child = copy.get();
    m_children.push_back(copy.release());
    // A copy keeps its source's boundaries; nested under that source (or this part under a
    // part it was copied from), a delimiter would end the enclosing container too early.
    RenewBoundaryIfNested(false);
    // This part is checked against its ancestors, then every part of the new copy against the
    // chain that now includes this part; appending a copy of a part to that same part therefore
    // renews the child's boundary.
    child->RenewBoundaryIfNested(true);
    return static_cast<int>(m_children.size()) - 1;
}

void CMimePart::RenewBoundaryIfNested(bool subtree)
{
    for (const CMimePart* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor->m_boundary == m_boundary) {
            m_boundary = CreateUuidString();
            break;
        }
    }
    if (!subtree) return;
    // Children are checked after this part, so a boundary renewed here is already in place when
    // they compare.
    for (CMimePart* child : m_children) child->RenewBoundaryIfNested(true);
}

int CMimePart::ChildCount() const
{
    return static_cast<int>(m_children.size());
}

const CMimePart* CMimePart::ChildAt(int index) const
{
    // The const overload reuses the non-const lookup and returns the pointer as const again.
    return const_cast<CMimePart*>(this)->ChildAt(index);
}

CMimePart* CMimePart::ChildAt(int index)
{
    // Negative and too-large indexes both give null: with three children, 3 and -1 fail.
    if (index < 0 || static_cast<std::size_t>(index) >= m_children.size()) return nullptr;
    return m_children[static_cast<std::size_t>(index)];
}

CMimePart* CMimePart::FindChildByType(const std::string& type)
{
    for (CMimePart* child : m_children) {
        if (child->m_contentType == type) return child;
    }
    return nullptr;
}

bool CMimePart::EmitHeader(char*& buffer, std::size_t& length) const
{
    // A root has no parent, so its delimiter would be built from an empty boundary.
    const std::string parentBoundary = OneLineValue(m_parent ? m_parent->m_boundary : std::string());
    const std::string type = OneLineValue(m_contentType);
    const std::string charset = HeaderCharset(m_charset);
    const std::string ownBoundary = "; Boundary=\"" + OneLineValue(m_boundary) + "\"";
    const bool hasChildren = !m_children.empty();
    std::string header;
    if (!m_filePath.empty()) {
        const std::string name = OneLineValue(m_attachmentName);
        header = "\r\n\r\n--" + parentBoundary + "\r\n";
        AppendFoldedField(header, "Content-Type: " + type + "; charset=" + charset + "; " + NameParameter(name) +
                                      (hasChildren ? ownBoundary : ""));
        AppendFoldedField(header, "Content-Transfer-Encoding: base64");
        AppendFoldedField(header, "Content-Disposition: attachment; " + FileNameParameter(name));
    } else {
        header = "\r\n--" + parentBoundary + "\r\n";
        AppendFoldedField(header, "Content-Type: " + type + "; charset=" + charset + (hasChildren ? ownBoundary : ""));
        // A multipart entity may only be 7bit, 8bit or binary: no quoted-printable label there.
        if (m_qpEncode && !hasChildren) AppendFoldedField(header, "Content-Transfer-Encoding: quoted-printable");
    }
    if (!m_contentBase.empty()) AppendFoldedField(header, "Content-Base: " + OneLineValue(m_contentBase));
    if (!m_contentId.empty()) AppendFoldedField(header, "Content-ID: " + OneLineValue(m_contentId));
    if (!m_contentLocation.empty()) AppendFoldedField(header, "Content-Location: " + OneLineValue(m_contentLocation));
    // One more CR LF closes the header block before the body.
    header += "\r\n";
    return Hand(header, buffer, length);
}

bool CMimePart::EmitBody(char*& buffer, std::size_t& length) const
{
    if (!m_filePath.empty()) return EmitAttachment(buffer, length);
    // The text is stored already normalised, so here it is either quoted-printable encoded or sent
    // as stored.
    return Hand(m_qpEncode ? ::QpEncode(m_text) : m_text, buffer, length);
}

bool CMimePart::EmitAttachment(char*& buffer, std::size_t& length) const
{
    buffer = nullptr;
    length = 0;
    std::string data;
    if (!ReadWholeFile(m_filePath, data)) return false;
    if (data.empty()) return true;
    m_base64.EncodeBuffer(data.data(), static_cast<std::uint32_t>(data.size()));
    std::string().swap(data);  // frees the file buffer (assigning an empty string would keep it)
    const char* text = m_base64.GetBase64Text();
    const std::size_t textLength = m_base64.GetBase64Length();
    // Worked example: 160 base64 characters give (160 + 75) / 76 = 3 lines of 76, 76 and 8
    // characters, each with CR LF, so the length is 160 + 6 = 166.
    const std::size_t lines = (textLength + kBase64LineLength - 1) / kBase64LineLength;
    length = textLength + 2 * lines;
    buffer = new char[length + 1];
    char* out = buffer;
    for (std::size_t offset = 0; offset < textLength; offset += kBase64LineLength) {
        const std::size_t take = std::min(kBase64LineLength, textLength - offset);
        std::memcpy(out, text + offset, take);
        out += take;
        *out++ = '\r';
        *out++ = '\n';
    }
    *out = '\0';
    return true;
}

bool CMimePart::EmitClosing(char*& buffer, std::size_t& length) const
{
    return Hand("\r\n--" + OneLineValue(m_boundary) + "--", buffer, length);
}

void CMimePart::DiscardBuffer(char*& buffer)
{
    // Setting the caller's pointer to null means a second call deletes nothing.
    delete[] buffer;
    buffer = nullptr;
}
