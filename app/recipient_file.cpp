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
    std::vector<std::string> entries = ReadRecipientEntries(fd);
    ::close(fd);
    list.SetEntryViewer(RecipientView);
    for (std::string& entry : entries)
        entry.resize(std::min(entry.size(), entry.find('\0')));  // the list's texts end at a NUL byte
    list.AddStrings(std::move(entries));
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
