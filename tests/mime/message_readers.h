#pragma once
// What a stored message must give back, and the independent readers that check it: Python's
// email package with policy default and with compat32 (email_reader.py) and Perl's MIME-tools
// (mime_tools_reader.pl).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class Expectations {
public:
    void Header(const std::string& name, const std::string& value) { Add("header", name, value); }
    void Absent(const std::string& name) { Add("absent", name, ""); }
    // Display name and address of each mailbox of the field, in order.
    void Addresses(const std::string& name, const std::vector<std::pair<std::string, std::string>>& mailboxes);
    // The Date must parse and lie within two minutes of this moment.
    void Date(long long secondsSinceEpoch) { Add("date", "", std::to_string(secondsSinceEpoch)); }
    // One Message-ID that parses, "<left@domain>".
    void MessageId(const std::string& domain) { Add("messageid", "", domain); }
    void Leaves(int count) { Add("leaves", "", std::to_string(count)); }
    void Leaf(int index, const std::string& type, const std::string& body);
    void FileName(int index, const std::string& name) { Add("filename", std::to_string(index), name); }
    // The Content-Type name parameter, as readers that know nothing of RFC 2231 take it.
    void TypeName(int index, const std::string& name) { Add("name", std::to_string(index), name); }

    const std::string& Text() const { return m_text; }

private:
    void Add(const std::string& kind, const std::string& argument, const std::string& value);
    std::string m_text;
};

enum Reader : unsigned {
    kPythonDefault = 1,
    kPythonCompat32 = 2,
    kMimeTools = 4,
    kAllReaders = 7,
};

// Runs the readers on the stored message (files go into folder); returns what they found
// wrong, each line prefixed with the reader's name, or nothing when all of them agree.
std::string ReadBack(const std::string& stored, const Expectations& expected, const std::filesystem::path& folder,
                     unsigned readers = kAllReaders);

// The text after DATA for a composed message, as the transmitter sends it: the header, then the
// single-part body quoted-printable encoded, or the part tree; then the end of data.
class CMailMessage;
std::string DataText(const CMailMessage& message);
// What a server stores of that text: the lines before the lone period, each leading period
// taken away.
std::string Received(const std::string& data);
