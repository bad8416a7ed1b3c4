#include "app/core/recipient_list.h"

#include "app/core/recipient_line.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Gives the text byte by byte, from a descriptor through a small buffer or from text in memory;
// end of file, a read error and Ctrl+Z all end it.
class TextReader {
public:
    explicit TextReader(int fd) : m_fd(fd) {}
    explicit TextReader(std::string_view text) : m_text(text) {}

    // The next byte, or -1 at the end of the text.
    int Get()
    {
        if (m_ended || (m_pos == m_text.size() && !Fill()))
            return -1;
        const char c = m_text[m_pos++];
        if (c == kRecipientTextEnd) {
            m_ended = true;
            return -1;
        }
        return static_cast<unsigned char>(c);
    }

    // Gives back the byte just taken by Get.
    void Unget() { --m_pos; }

private:
    bool Fill()
    {
        ssize_t n = 0;
        if (m_fd >= 0) {
            do
                n = ::read(m_fd, m_buffer, sizeof m_buffer);
            while (n < 0 && errno == EINTR);
        }
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        m_text = std::string_view(m_buffer, static_cast<std::size_t>(n));
        m_pos = 0;
        return true;
    }

    int m_fd = -1;  // none: the text is all in m_text
    char m_buffer[4096];
    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_ended = false;
};

// A line in the Name <address> form, short enough to be one entry.
bool IsNamedLine(std::string_view line)
{
    return line.size() <= kMaxNamedRecipientLength && ParseRecipientLine(line).address != line;
}

// One piece of a line as it reads in text mode: a carriage return directly before a line feed is
// dropped. complete tells whether the line ended with it (a line feed or the end of the text) or
// goes on in the next piece. Returns false when the text ended before any character.
bool ReadEntry(TextReader& reader, std::string& entry, bool& complete)
{
    entry.clear();
    complete = true;
    bool any = false;
    while (entry.size() < kMaxRecipientLength) {
        int c = reader.Get();
        if (c < 0)
            return any;
        any = true;
        if (c == '\n')
            return true;
        if (c == '\r') {
            int next = reader.Get();
            if (next == '\n')
                return true;
            if (next >= 0)
                reader.Unget();
        }
        entry.push_back(static_cast<char>(c));
    }
    complete = false;
    return true;
}

// The entries of the next line, added to entries: the whole line when it names its recipient and
// is at most kMaxNamedRecipientLength long; otherwise its pieces of kMaxRecipientLength. Returns
// false at the end of the text.
bool ReadLineEntries(TextReader& reader, std::vector<std::string>& entries)
{
    std::vector<std::string> pieces;
    std::size_t length = 0;
    std::string piece;
    bool complete = false;
    while (!complete && ReadEntry(reader, piece, complete)) {
        length += piece.size();
        pieces.push_back(piece);
        if (length > kMaxNamedRecipientLength) {
            // Too long to be one entry: its pieces go in as they come, up to the list's limit.
            entries.insert(entries.end(), pieces.begin(), pieces.end());
            pieces.clear();
            if (entries.size() >= kMaxRecipients)
                return true;
        }
    }
    if (pieces.empty())
        return length > 0;
    std::string line;
    for (const std::string& p : pieces)
        line += p;
    if (pieces.size() > 1 && IsNamedLine(line))
        entries.push_back(std::move(line));
    else
        entries.insert(entries.end(), pieces.begin(), pieces.end());
    return true;
}

std::vector<std::string> ReadEntries(TextReader& reader)
{
    std::vector<std::string> entries;
    while (entries.size() < kMaxRecipients && ReadLineEntries(reader, entries)) {
    }
    if (entries.size() > kMaxRecipients)
        entries.resize(kMaxRecipients);
    return entries;
}

}  // namespace

std::vector<std::string> ReadRecipientEntries(int fd)
{
    TextReader reader(fd);
    return ReadEntries(reader);
}

std::vector<std::string> RecipientEntries(std::string_view text)
{
    TextReader reader(text);
    return ReadEntries(reader);
}

bool IsOneRecipientEntry(std::string_view line)
{
    return line.size() < kMaxRecipientLength || IsNamedLine(line);
}
