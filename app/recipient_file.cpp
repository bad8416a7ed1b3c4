#include "app/recipient_file.h"

#include "app/core/recipient_line.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_types.h"
#include "platform/win_exec.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kCtrlZ = 0x1A;

// Reads the file through a small buffer; end of file, a read error and Ctrl+Z all end it.
class TextReader {
public:
    explicit TextReader(int fd) : m_fd(fd) {}

    // The next byte, or -1 at the end of the text.
    int Get()
    {
        if (m_ended || (m_pos == m_len && !Fill()))
            return -1;
        char c = m_buffer[m_pos++];
        if (c == kCtrlZ) {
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
        ssize_t n;
        do
            n = ::read(m_fd, m_buffer, sizeof m_buffer);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        m_pos = 0;
        m_len = static_cast<std::size_t>(n);
        return true;
    }

    int m_fd;
    char m_buffer[4096];
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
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

// Opens the file, or makes it, empty and writable, when there is none. A symbolic link to a file
// is read as that file; a dangling one is not followed to make its target, wherever it points.
// Non-blocking, so that a FIFO in its place cannot stall the program.
int OpenOrCreate()
{
    constexpr int kRead = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(kRecipientFileName, kRead);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = ::open(kRecipientFileName, kRead | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(kRecipientFileName, kRead);  // made by someone else meanwhile (or a dangling link: fails)
    return fd;
}

// A named entry shows its name, with its address beside it; any other shows as it is.
EntryView RecipientView(const std::string& entry)
{
    RecipientLine recipient = ParseRecipientLine(entry);
    if (recipient.name.empty())
        return {std::move(recipient.address), {}};
    return {std::move(recipient.name), std::move(recipient.address)};
}

}  // namespace

void LoadRecipients(CComboBox& list, const CWnd* owner)
{
    int fd = OpenOrCreate();
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ShowMessageBox(owner, "Unable to open Recipients file", "Error", MB_ICONEXCLAMATION);
        return;
    }

    // The list sorts and shows all entries in one step: one at a time, each would shift the rest.
    TextReader reader(fd);
    std::vector<std::string> entries;
    while (entries.size() < kMaxRecipients && ReadLineEntries(reader, entries)) {
    }
    if (entries.size() > kMaxRecipients)
        entries.resize(kMaxRecipients);
    ::close(fd);
    list.SetEntryViewer(RecipientView);
    for (std::string& entry : entries)
        entry.resize(std::min(entry.size(), entry.find('\0')));  // the list's texts end at a NUL byte
    list.AddStrings(std::move(entries));
}

bool IsOneRecipientEntry(std::string_view line)
{
    return line.size() < kMaxRecipientLength || IsNamedLine(line);
}

void ReloadRecipients(CComboBox& list, const CWnd* owner)
{
    list.ResetContent();
    LoadRecipients(list, owner);
}

void EditRecipients(const CWnd* owner)
{
    // The editor finds the file in the folder it inherits, the one LoadRecipients reads from.
    if (WinExec("notepad.exe recipients.txt", SW_SHOW) > 31)
        return;
    std::string path = kRecipientFileName;
    if (char* folder = ::getcwd(nullptr, 0)) {
        path = std::string(folder) + "/" + kRecipientFileName;
        std::free(folder);
    }
    ShowMessageBox(owner, "No text editor was found to open the recipient list. Edit the file in a text editor of your choice, then press Reload:\n" + path,
                   "Error", MB_ICONEXCLAMATION);
}
