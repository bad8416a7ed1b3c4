/*
 * Helpers that check a composed message against independent MIME readers. Expectations collects
 * one tab-separated line per check, with each value hex-encoded so any byte survives the file.
 * ReadBack writes the stored message and those lines into a folder, runs each selected reader
 * script through a shell and gathers its output lines, each with the reader's name in front.
 * DataText builds the text sent after DATA from the header and either the single-part body or the
 * walked part tree, and Received turns that text back into what a server stores.
 */
#include "message_readers.h"

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "mime/mail_message.h"

namespace {

// Each byte becomes two lowercase hex digits, high half first: "\xe9" gives "e9".
std::string Hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string Run(const std::string& command)
{
    // Error output is merged with standard output; a nonzero exit with no output still yields a
    // line naming the status, so a failing reader is never mistaken for one that agrees.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "cannot run " + command + "\n";
    std::string output;
    char chunk[4096];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
    const int status = ::pclose(pipe);
    if (status != 0 && output.empty()) output = "exit status " + std::to_string(status) + "\n";
    return output;
}

// One piece of a part, as the transmitter sends it; false when the part cannot produce it.
template <typename Emit>
bool Append(const CMimePart& part, Emit emit, std::string& wire)
{
    char* buffer = nullptr;
    std::size_t length = 0;
    // Calls the given member on the part; on success appends length bytes, taking a null buffer as
    // empty, and passes the buffer to DiscardBuffer.
    if (!(part.*emit)(buffer, length)) return false;
    wire.append(buffer ? buffer : "", length);
    CMimePart::DiscardBuffer(buffer);
    return true;
}

bool AppendPart(const CMimePart& part, bool skipHeader, std::string& wire)
{
    // The part's header comes first unless skipped (the root's header is already in
    // ComposeHeader), then its body, each child in turn, and the closing only when there are
    // children; the first failure stops the walk.
    if (!skipHeader && !Append(part, &CMimePart::EmitHeader, wire)) return false;
    if (!Append(part, &CMimePart::EmitBody, wire)) return false;
    for (int i = 0; i < part.ChildCount(); ++i) {
        if (!AppendPart(*part.ChildAt(i), false, wire)) return false;
    }
    return part.ChildCount() == 0 || Append(part, &CMimePart::EmitClosing, wire);
}

}  // namespace

void Expectations::Add(const std::string& kind, const std::string& argument, const std::string& value)
{
    // Each check is written as kind TAB argument TAB hex value LF.
    m_text += kind + "\t" + argument + "\t" + Hex(value) + "\n";
}

void Expectations::Addresses(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& mailboxes)
{
    std::string joined;
    for (const auto& [display, address] : mailboxes) {
        if (!joined.empty()) joined += ';';
        // Mailboxes join as "display|address" separated by ";": Ann at a@x and an unnamed b@x give
        // "Ann|a@x;|b@x".
        joined += display + "|" + address;
    }
    Add("addresses", name, joined);
}

void Expectations::Leaf(int index, const std::string& type, const std::string& body)
{
    Add("type", std::to_string(index), type);
    Add("body", std::to_string(index), body);
}

std::string ReadBack(const std::string& stored, const Expectations& expected, const std::filesystem::path& folder,
                     unsigned readers)
{
    const std::string message = (folder / "message.eml").string();
    const std::string expectations = (folder / "expected.txt").string();
    std::ofstream(message, std::ios::binary) << stored;
    std::ofstream(expectations, std::ios::binary) << expected.Text();
    // The paths go in single quotes so that blanks in them survive the shell.
    const std::string files = " '" + message + "' '" + expectations + "'";
    const struct { Reader reader; const char* name; std::string command; } all[] = {
        {kPythonDefault, "python default", "/usr/bin/python3 " QUILLO_MIME_TEST_DIR "/email_reader.py" + files},
        {kPythonCompat32, "python compat32",
         "/usr/bin/python3 " QUILLO_MIME_TEST_DIR "/email_reader.py --compat32" + files},
        {kMimeTools, "perl MIME-tools", "/usr/bin/perl " QUILLO_MIME_TEST_DIR "/mime_tools_reader.pl" + files},
    };
    std::string findings;
    for (const auto& reader : all) {
        // readers is a bitmask of Reader values; the default kAllReaders, 7, runs all three.
        if ((readers & reader.reader) == 0) continue;
        const std::string output = Run(reader.command);
        std::size_t start = 0;
        // Empty output adds nothing, so an empty result means every reader agreed.
        while (start < output.size()) {
            std::size_t end = output.find('\n', start);
            if (end == std::string::npos) end = output.size();
            findings += std::string(reader.name) + ": " + output.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return findings;
}

std::string DataText(const CMailMessage& message)
{
    std::string wire = message.ComposeHeader();
    const CMimePart& root = message.RootPart();
    // The part tree is walked when the root has children or MIME mode is on; otherwise HeaderEnd
    // adds the empty line only if the header lacks it, and the single-part body follows.
    if (root.ChildCount() > 0 || message.MimeMode()) {
        EXPECT_TRUE(AppendPart(root, true, wire));
    } else {
        wire += std::string(CMailMessage::HeaderEnd(wire)) + message.SinglePartBody();
    }
    return wire + "\r\n.\r\n";
}

std::string Received(const std::string& data)
{
    // The first CR LF . CR LF must be the last five characters.
    EXPECT_EQ(data.find("\r\n.\r\n"), data.size() - 5) << "the data ends early";
    // Drops ".\r\n" but keeps the CR LF that ends the last line.
    const std::string body = data.substr(0, data.size() - 3);
    std::string stored;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find("\r\n", start);
        end = end == std::string::npos ? body.size() : end + 2;
        std::string line = body.substr(start, end - start);
        // Exactly one leading period is removed per line, undoing the doubling done when sending.
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        stored += line;
        start = end;
    }
    return stored;
}
