/*
 * Checks how CMailAddress renders a mailbox for a header line and that its copies are separate
 * objects. A bare address or an already formed "Name <addr>" passes through, a display name of
 * plain words goes out as it stands, one with specials, a quote, a backslash, a period or extra
 * blanks becomes a quoted string with backslash escapes, and one with 8-bit bytes, control bytes
 * or "=?" becomes encoded words in the given charset while the address stays readable.
 */
#include "mime/mail_address.h"

#include <gtest/gtest.h>

TEST(MailAddress, RendersTheHeaderForm)
{
    const struct { CMailAddress address; std::string charset; std::string rendered; } cases[] = {
        {CMailAddress("sms@gateway.example"), "utf-8", "sms@gateway.example"},
        {CMailAddress(), "utf-8", ""},
        {CMailAddress("Ann <ann@example.org>"), "utf-8", "Ann <ann@example.org>"},
        {CMailAddress("Ann", "ann@example.org"), "utf-8", "Ann <ann@example.org>"},
        {CMailAddress("Ann O'Neil-Lee", "ann@example.org"), "utf-8", "Ann O'Neil-Lee <ann@example.org>"},
        // Specials, a quote, a backslash, a period or spare blanks: a quoted string.
        {CMailAddress("Doe, \"J\" <x", "j@example.org"), "utf-8", "\"Doe, \\\"J\\\" <x\" <j@example.org>"},
        {CMailAddress("a\\b", "ab@x"), "utf-8", "\"a\\\\b\" <ab@x>"},
        {CMailAddress("Team: all", "t@x"), "utf-8", "\"Team: all\" <t@x>"},
        {CMailAddress("John Q. Public", "q@x"), "utf-8", "\"John Q. Public\" <q@x>"},
        {CMailAddress(" Ann  Lee", "a@x"), "utf-8", "\" Ann  Lee\" <a@x>"},
        {CMailAddress("Ann\r\nLee", "a@x"), "utf-8", "Ann Lee <a@x>"},
        // 8-bit letters, control bytes or "=?": encoded words on the name alone.
        {CMailAddress("J\xc3\xb6rg", "j@x"), "utf-8", "=?utf-8?q?J=C3=B6rg?= <j@x>"},
        {CMailAddress("J\xf6rg, M.", "j@x"), "iso-8859-1", "=?iso-8859-1?q?J=F6rg=2C_M=2E?= <j@x>"},
        {CMailAddress("=?utf-8?q?x?=", "x@x"), "utf-8", "=?utf-8?q?=3D=3Futf-8=3Fq=3Fx=3F=3D?= <x@x>"},
        {CMailAddress("bell\x07", "b@x"), "utf-8", "=?utf-8?q?bell=07?= <b@x>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.address.Render(c.charset), c.rendered);
    // The one-argument constructor takes "Ann <a@b>" whole as the address, so the display name
    // stays empty.
    EXPECT_EQ(CMailAddress("Ann <a@b>").displayName, "");
    // Render without a charset encodes in utf-8, giving the same text as the explicit utf-8 case.
    EXPECT_EQ(CMailAddress("J\xc3\xb6rg", "j@x").Render(), "=?utf-8?q?J=C3=B6rg?= <j@x>");
}

TEST(MailAddress, CopiesAreIndependent)
{
    const CMailAddress source("Ann", "ann@example.org");
    CMailAddress copy(source);
    copy.displayName = "Bob";
    copy.address = "bob@example.org";
    CMailAddress assigned;
    assigned = source;
    assigned.address.clear();
    EXPECT_EQ(source.Render(), "Ann <ann@example.org>");
}
