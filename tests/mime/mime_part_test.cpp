/*
 * Checks CMimePart, a node of a MIME tree. It covers the part's defaults, how AssignText stores
 * text, and the header, body and closing pieces the part emits. It also covers how AppendChild,
 * assignment and FindChildByType handle the tree. Headers are read from a child appended to a
 * parent with a known boundary, since a part's header opens with its parent's delimiter. Every
 * emit call goes through Take, which checks the output contract: a NUL-terminated buffer and its
 * length, or null with zero length, always released by DiscardBuffer.
 */
#include "mime/mime_part.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

// A piece made by an Emit operation, as the transmitter would send it.
struct Piece {
    // Result of the Emit call; when false, the other two fields keep their defaults.
    bool ok = false;
    std::string bytes;
    // Whether the call handed back a buffer at all; an empty file gives none.
    bool hadBuffer = false;
};

// Calls one of the Emit member functions on the part and checks its output. The buffer and length
// start at values no real result would have, so a call that reports success without setting both
// shows up. On failure nothing is read or freed, and the piece holds only ok = false.
template <typename Emit>
Piece Take(const CMimePart& part, Emit emit)
{
    char* buffer = reinterpret_cast<char*>(1);  // must be overwritten
    std::size_t length = 12345;
    Piece piece;
    piece.ok = (part.*emit)(buffer, length);
    if (piece.ok) {
        piece.hadBuffer = buffer != nullptr;
        if (buffer) {
            // The length excludes a terminating NUL, which must follow the last byte.
            EXPECT_EQ(buffer[length], '\0');
            piece.bytes.assign(buffer, length);
        } else {
            EXPECT_EQ(length, 0u);
        }
        // DiscardBuffer takes the pointer by reference and must leave it null.
        CMimePart::DiscardBuffer(buffer);
        EXPECT_EQ(buffer, nullptr);
    }
    return piece;
}

// Both give an empty string when the emit call fails.
std::string Header(const CMimePart& part) { return Take(part, &CMimePart::EmitHeader).bytes; }
std::string Body(const CMimePart& part) { return Take(part, &CMimePart::EmitBody).bytes; }

using MimePartFiles = TempFolderTest;

}  // namespace

TEST(MimePart, DefaultsAndBoundary)
{
    const CMimePart part;
    EXPECT_EQ(part.ContentType(), "text/plain");
    EXPECT_EQ(part.Charset(), "utf-8");  // text in this program is UTF-8
    EXPECT_TRUE(part.QpEncode());
    EXPECT_EQ(part.ChildCount(), 0);
    EXPECT_EQ(part.Parent(), nullptr);
    const std::string boundary = part.Boundary();
    // 36 characters of lower-case hex in 8-4-4-4-12 groups, with dashes at 8, 13, 18 and 23.
    ASSERT_EQ(boundary.size(), 36u);
    for (std::size_t i = 0; i < boundary.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_EQ(boundary[i] == '-', dash) << boundary;
        if (!dash) {
            EXPECT_NE(std::string("0123456789abcdef").find(boundary[i]), std::string::npos) << boundary;
        }
    }
    // Each new part draws a boundary of its own.
    EXPECT_NE(part.Boundary(), CMimePart().Boundary());
}

TEST(MimePart, AssignTextNormalisesLineEndsAndDoublesLeadingPeriods)
{
    // Each lone CR or LF becomes CR LF and CR LF stays one line end, while LF CR or CR CR LF count
    // as two. A period opening any line, the first included, gains a second one, so "..three" is
    // stored as "...three"; periods inside a line stay.
    const struct { std::string text; std::string stored; } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"one\n.two\n..three\nfour.five", "one\r\n..two\r\n...three\r\nfour.five"},
        {".first", "..first"},
        {"x\r.\ry", "x\r\n..\r\ny"},
        {"", ""},
    };
    for (const auto& c : cases) {
        CMimePart part;
        // Set to a container type first to show that AssignText puts text/plain back.
        part.SetContentType("multipart/mixed");
        part.AssignText(c.text);
        EXPECT_EQ(part.Text(), c.stored) << c.text;
        EXPECT_EQ(part.ContentType(), "text/plain");
    }
}

TEST(MimePart, EmitHeaderForms)
{
    // Each case copies this parent, so every child is tested under an empty parent with boundary
    // PB.
    CMimePart parent;
    parent.SetBoundary("PB");
    CMimePart grandchild;

    struct Case {
        const char* name;
        std::string filePath;
        bool children;
        bool qp;
        std::string header;
    };
    // A file path makes the part an attachment: its header gains an extra leading CR LF, a name
    // parameter, base64 and a Content-Disposition line. Having children adds the part's own
    // boundary as a quoted Boundary parameter. The charset is added even to image/png.
    const Case cases[] = {
        {"attachment container", "/x", true, true,
         "\r\n\r\n--PB\r\nContent-Type: image/png; charset=utf-8; name=a.png; Boundary=\"OWN\"\r\n"
         "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=a.png\r\n\r\n"},
        {"attachment", "/x", false, false,
         "\r\n\r\n--PB\r\nContent-Type: image/png; charset=utf-8; name=a.png\r\n"
         "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=a.png\r\n\r\n"},
        // A multipart entity never carries a quoted-printable label, whatever the flag says.
        {"container, qp on", "", true, true,
         "\r\n--PB\r\nContent-Type: image/png; charset=utf-8; Boundary=\"OWN\"\r\n\r\n"},
        {"container, qp off", "", true, false,
         "\r\n--PB\r\nContent-Type: image/png; charset=utf-8; Boundary=\"OWN\"\r\n\r\n"},
        {"text, qp on", "", false, true,
         "\r\n--PB\r\nContent-Type: image/png; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"},
        {"text, qp off", "", false, false, "\r\n--PB\r\nContent-Type: image/png; charset=utf-8\r\n\r\n"},
    };
    for (const auto& c : cases) {
        CMimePart child;
        child.SetFilePath(c.filePath);
        child.SetAttachmentName("a.png");
        child.SetContentType("image/png");
        child.SetQpEncode(c.qp);
        child.SetBoundary("OWN");
        // One child is enough to make the part a container.
        if (c.children) child.AppendChild(grandchild);
        CMimePart holder = parent;
        holder.AppendChild(child);
        // The appended copy is inspected rather than child, since only the copy has PB's part
        // above it.
        EXPECT_EQ(Header(*holder.ChildAt(0)), c.header) << c.name;
    }
}

TEST(MimePart, OptionalHeaderLinesComeInOrderBeforeTheEmptyLine)
{
    CMimePart parent, child;
    parent.SetBoundary("B");
    child.SetCharset("iso-8859-1");
    child.SetContentLocation("loc");
    child.SetContentId("<id@x>");
    child.SetContentBase("http://base/");
    parent.AppendChild(child);
    // The optional lines come out as Base, ID, Location, not in the order they were set.
    EXPECT_EQ(Header(*parent.ChildAt(0)),
              "\r\n--B\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "Content-Base: http://base/\r\nContent-ID: <id@x>\r\nContent-Location: loc\r\n\r\n");
}

// A name with spaces or specials is a quoted string, so readers see all of it. A name a quoted
// string cannot carry goes into Content-Disposition in the RFC 2231 form, cut into sections when
// long, and as encoded words into the Content-Type name that older readers look at.
TEST(MimePart, AttachmentNamesForOldAndNewReaders)
{
    // 20 two-byte UTF-8 letters plus ".txt", 44 bytes, which the header splits into several
    // encoded words and sections.
    std::string longName;
    for (int i = 0; i < 20; ++i) longName += "\xd0\xb6";
    longName += ".txt";
    const std::string type = "Content-Type: text/plain; charset=utf-8;";
    const std::string disposition = "Content-Disposition: attachment;";
    // A plain token stays bare, and a quote or backslash inside a quoted string gets a backslash.
    // A non-ASCII name becomes a q-encoded word, with _ for space and =2E for the period, and a
    // filename*=utf-8'' value with percent escapes. A name that looks like an encoded word is
    // itself encoded, so no reader decodes it. The longer values start on a folded line. The long
    // name splits into encoded words of 9 letters and into filename* sections of 8, 10 and 2
    // letters plus ".txt".
    const struct { std::string name; std::string typeLine; std::string dispositionLine; } cases[] = {
        {"report.pdf", type + " name=report.pdf", disposition + " filename=report.pdf"},
        {"my report.pdf", type + " name=\"my report.pdf\"", disposition + " filename=\"my report.pdf\""},
        {"a;b=c.txt", type + " name=\"a;b=c.txt\"", disposition + " filename=\"a;b=c.txt\""},
        {"say \"hi\"\\now.txt", type + " name=\"say \\\"hi\\\"\\\\now.txt\"",
         disposition + " filename=\"say \\\"hi\\\"\\\\now.txt\""},
        {"(x)<y>@z,[1]:?/.txt", type + " name=\"(x)<y>@z,[1]:?/.txt\"", disposition + " filename=\"(x)<y>@z,[1]:?/.txt\""},
        {"", type + " name=\"\"", disposition + " filename=\"\""},
        {"caf\xc3\xa9 1.txt", type + " name=\"=?utf-8?q?caf=C3=A9_1=2Etxt?=\"",
         disposition + " filename*=utf-8''caf%C3%A9%201.txt"},
        {"=?utf-8?q?x?=", type + "\r\n name=\"=?utf-8?q?=3D=3Futf-8=3Fq=3Fx=3F=3D?=\"",
         disposition + " filename*=utf-8''%3D%3Futf-8%3Fq%3Fx%3F%3D"},
        {longName,
         type + "\r\n name=\"=?utf-8?q?=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6?=\r\n"
                " =?utf-8?q?=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6=D0=B6?=\r\n"
                " =?utf-8?q?=D0=B6=D0=B6=2Etxt?=\"",
         disposition + "\r\n filename*0*=utf-8''%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6;\r\n"
                       " filename*1*=%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6%D0%B6;\r\n"
                       " filename*2*=%D0%B6%D0%B6.txt"},
    };
    for (const auto& c : cases) {
        CMimePart parent, child;
        parent.SetBoundary("B");
        // The file path makes the part an attachment; nothing here needs the file to exist, since
        // only the header is emitted.
        child.SetFilePath("/x");
        child.SetAttachmentName(c.name);
        parent.AppendChild(child);
        EXPECT_EQ(Header(*parent.ChildAt(0)), "\r\n\r\n--B\r\n" + c.typeLine + "\r\nContent-Transfer-Encoding: base64\r\n" +
                                                  c.dispositionLine + "\r\n\r\n")
            << c.name;
    }
}

TEST(MimePart, HeaderValuesCannotAddLines)
{
    CMimePart parent, child;
    parent.SetBoundary("B");
    // Each run of CR and LF inside a value becomes one space: "\r\n" and "\r\n\r\n" each give a
    // single blank.
    child.SetContentType("text/plain\r\nX-Evil: 1");
    child.SetContentId("<a>\r\n\r\nbody");
    parent.AppendChild(child);
    const std::string header = Header(*parent.ChildAt(0));
    EXPECT_EQ(header.find("\r\nX-Evil"), std::string::npos) << header;
    EXPECT_NE(header.find("Content-Type: text/plain X-Evil: 1; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(header.find("Content-ID: <a> body\r\n\r\n"), std::string::npos);
}

TEST(MimePart, TextBodyIsQuotedPrintableWhenAsked)
{
    CMimePart part;
    part.AssignText("caf\xc3\xa9 = ok\n.x");
    // Each byte of é is escaped, and = becomes =3D; the period doubled by AssignText stays as it
    // is.
    EXPECT_EQ(Body(part), "caf=C3=A9 =3D ok\r\n..x");
    part.SetQpEncode(false);
    // Without quoted-printable, the stored text goes out unchanged.
    EXPECT_EQ(Body(part), "caf\xc3\xa9 = ok\r\n..x");
}

TEST_F(MimePartFiles, AttachmentBodyIsBase64InLinesOf76)
{
    // Each 57 input bytes make a full line of 76 characters, and every line, the last too, ends
    // with CR LF. One byte pads to "AA=="; 58 bytes give a full line and one padded line.
    const struct { std::size_t size; std::string lines; } cases[] = {
        {1, "AA==\r\n"},
        {57, std::string(76, 'A') + "\r\n"},
        {58, std::string(76, 'A') + "\r\nAA==\r\n"},
        {114, std::string(76, 'A') + "\r\n" + std::string(76, 'A') + "\r\n"},
    };
    for (const auto& c : cases) {
        CMimePart part;
        // The size in the name keeps each case's file separate.
        part.SetFilePath(Write("zeros" + std::to_string(c.size), std::string(c.size, '\0')));
        const Piece body = Take(part, &CMimePart::EmitBody);
        ASSERT_TRUE(body.ok);
        EXPECT_EQ(body.bytes, c.lines) << c.size;
    }
    CMimePart part;
    part.SetFilePath(Write("abc", "ABC\xff"));
    EXPECT_EQ(Body(part), "QUJD/w==\r\n");
}

TEST_F(MimePartFiles, MissingFileFailsAndEmptyFileGivesNoBytes)
{
    CMimePart missing;
    missing.SetFilePath((m_dir / "nowhere.bin").string());
    EXPECT_FALSE(Take(missing, &CMimePart::EmitBody).ok);

    CMimePart folder;
    folder.SetFilePath(m_dir.string());
    // A folder path fails like a missing file.
    EXPECT_FALSE(Take(folder, &CMimePart::EmitBody).ok);

    CMimePart empty;
    empty.SetFilePath(Write("empty", ""));
    const Piece body = Take(empty, &CMimePart::EmitBody);
    EXPECT_TRUE(body.ok);
    // An empty file succeeds with a null buffer and zero length rather than an allocated empty
    // one.
    EXPECT_FALSE(body.hadBuffer);
}

TEST(MimePart, EmitClosingIsTheDelimiterAlone)
{
    CMimePart part;
    part.SetBoundary("B-1");
    // No CR LF follows the closing delimiter.
    EXPECT_EQ(Take(part, &CMimePart::EmitClosing).bytes, "\r\n--B-1--");
    char* none = nullptr;
    // Discarding a null pointer is allowed and leaves it null.
    CMimePart::DiscardBuffer(none);
    EXPECT_EQ(none, nullptr);
}

TEST(MimePart, AppendChildStoresADeepCopy)
{
    CMimePart leaf;
    leaf.AssignText("leaf");
    CMimePart branch;
    branch.SetContentType("multipart/alternative");
    branch.AppendChild(leaf);
    branch.AppendChild(leaf);

    CMimePart root;
    // AppendChild returns the new child's index.
    EXPECT_EQ(root.AppendChild(branch), 0);
    EXPECT_EQ(root.AppendChild(leaf), 1);
    // Changes made to the sources after appending must not reach the copies.
    branch.ChildAt(0)->AssignText("changed later");
    leaf.AssignText("changed too");

    CMimePart* copy = root.ChildAt(0);
    // The copy and each copied grandchild point to their new parents, while the sources stay
    // unparented and keep their own two children.
    EXPECT_EQ(copy->Parent(), &root);
    EXPECT_EQ(copy->Boundary(), branch.Boundary());
    ASSERT_EQ(copy->ChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->ChildAt(i)->Parent(), copy);
        EXPECT_EQ(copy->ChildAt(i)->Text(), "leaf");
    }
    EXPECT_EQ(root.ChildAt(1)->Text(), "leaf");
    // Indexes past the end or below zero give null.
    EXPECT_EQ(root.ChildAt(2), nullptr);
    EXPECT_EQ(root.ChildAt(-1), nullptr);
    EXPECT_EQ(branch.ChildCount(), 2);
    EXPECT_EQ(branch.Parent(), nullptr);
}

// A copy keeps its source's boundary, except where it would then sit under a container with the
// same boundary, whose delimiters it would end early.
TEST(MimePart, NestedCopiesGetBoundariesOfTheirOwn)
{
    CMimePart leaf;
    leaf.AssignText("leaf");
    CMimePart container;
    container.SetContentType("multipart/mixed");
    container.AppendChild(leaf);
    const std::string source = container.Boundary();

    // Under itself the copy would share the container's boundary, so it gets a fresh one of the
    // same form.
    container.AppendChild(container);  // a copy of the container under the container
    const CMimePart* copy = container.ChildAt(1);
    EXPECT_EQ(container.Boundary(), source);
    EXPECT_NE(copy->Boundary(), source);
    EXPECT_EQ(copy->Boundary().size(), 36u);

    // Deeper down: the root copied under its own grandchild renews every boundary that an
    // enclosing part already uses, and only those.
    CMimePart root;
    root.SetBoundary("R");
    root.AppendChild(container);
    CMimePart* middle = root.ChildAt(0);
    const std::string middleBoundary = middle->Boundary();
    const std::string copyBoundary = middle->ChildAt(1)->Boundary();
    // deep, its first child and that child's second child copy root, middle and middle's second
    // child. Each of these encloses its copy, so all three copies renew their boundaries, while
    // the enclosing parts keep theirs.
    middle->ChildAt(1)->AppendChild(root);
    const CMimePart* deep = middle->ChildAt(1)->ChildAt(1);
    EXPECT_EQ(middle->Boundary(), middleBoundary);
    EXPECT_EQ(middle->ChildAt(1)->Boundary(), copyBoundary);
    EXPECT_NE(deep->Boundary(), "R");
    EXPECT_NE(deep->ChildAt(0)->Boundary(), middleBoundary);
    EXPECT_NE(deep->ChildAt(0)->ChildAt(1)->Boundary(), copyBoundary);

    // A part that gains children under a part with its boundary renews its own.
    CMimePart a;
    // The copy of childless a sits under a as a leaf; once it gains a child and becomes a
    // container, its boundary must differ from a's.
    a.AppendChild(a);
    a.ChildAt(0)->AppendChild(leaf);
    EXPECT_NE(a.ChildAt(0)->Boundary(), a.Boundary());
}

TEST(MimePart, AssignmentReplacesTheTreeEvenFromInsideIt)
{
    CMimePart inner;
    inner.AssignText("inner");
    inner.AppendChild(CMimePart());
    CMimePart root;
    root.AppendChild(inner);
    root.AppendChild(CMimePart());

    // The source lives in root's subtree, so it must be read before root's old children are
    // dropped; root ends with its text and one child reparented to root.
    root = *root.ChildAt(0);  // the source lives in the target's own subtree
    EXPECT_EQ(root.Text(), "inner");
    ASSERT_EQ(root.ChildCount(), 1);
    EXPECT_EQ(root.ChildAt(0)->Parent(), &root);

    CMimePart other;
    other = root;
    EXPECT_EQ(other.ChildAt(0)->Parent(), &other);
    // Self-assignment keeps the tree.
    other = other;
    EXPECT_EQ(other.ChildCount(), 1);
}

TEST(MimePart, FindChildByTypeLooksAtDirectChildrenExactly)
{
    CMimePart html, text, nested;
    html.SetContentType("text/html");
    nested.SetContentType("multipart/alternative");
    nested.AppendChild(CMimePart());  // a text/plain grandchild
    text.AssignText("t");
    CMimePart root;
    root.AppendChild(html);
    root.AppendChild(nested);
    // Only direct children count, so the text/plain grandchild under nested is not found.
    EXPECT_EQ(root.FindChildByType("text/plain"), nullptr);
    root.AppendChild(text);
    root.AppendChild(text);
    // The first of equal matches wins, and the type is compared case-sensitively.
    EXPECT_EQ(root.FindChildByType("text/plain"), root.ChildAt(2));
    EXPECT_EQ(root.FindChildByType("TEXT/PLAIN"), nullptr);
    EXPECT_EQ(root.FindChildByType("text/html"), root.ChildAt(0));
}
