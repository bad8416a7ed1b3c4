// The recipient-list reader on any file content: the entries must be the file's lines as text
// mode reads them (a CR directly before an LF dropped, other CRs kept, a Ctrl+Z ending the text),
// each line cut into pieces of at most 79 characters, an empty line an empty entry, a last line
// without line end an entry, and no message for a file that exists; a line in the Name <address>
// form of at most 512 characters one entry. The list holds them sorted case-folded by what shows
// first (a named entry's name), equal ones in file order; an entry counts as UTF-8 exactly when GLib's own check says so.
#include "app/core/recipient_line.h"
#include "app/core/recipient_list.h"
#include "app/recipient_file.h"
#include "platform/text/utf8_text.h"
#include "platform/ui/combo_box.h"
#include "support/fuzz_check.h"
#include "support/private_folder.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> ExpectedEntries(std::string_view file)
{
    file = file.substr(0, file.find('\x1a'));
    std::string text;  // as text mode reads it
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (!(file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n'))
            text += file[i];
    }
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < text.size() && entries.size() < kMaxRecipients) {
        if (at == 0 || text[at - 1] == '\n') {
            const std::string line = text.substr(at, text.find('\n', at) - at);
            if (line.size() <= kMaxNamedRecipientLength && ParseRecipientLine(line).address != line) {
                entries.push_back(line.substr(0, line.find('\0')));
                at += line.size() + 1;
                continue;
            }
        }
        std::string entry;
        while (at < text.size() && entry.size() < kMaxRecipientLength) {
            const char c = text[at++];
            if (c == '\n')
                break;
            entry += c;
        }
        // The list takes zero-terminated texts: an entry ends at a NUL byte.
        entries.push_back(entry.substr(0, entry.find('\0')));
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content = fuzz::PlaceInput("recipients.txt", data, size);

    CComboBox list;
    LoadRecipients(list, nullptr);
    FUZZ_CHECK(fuzz::MessageBoxCount() == 0);
    FUZZ_CHECK(list.GetCurSel() == CB_ERR);  // loading selects nothing

    std::vector<std::string> loaded;
    for (int i = 0; i < list.GetCount(); ++i)
        loaded.push_back(list.GetLBText(i));
    std::vector<std::string> expected = ExpectedEntries(content);
    // The reader of text in memory (quillo-send's) gives the same entries, in file order.
    std::vector<std::string> fromText = RecipientEntries(content);
    for (std::string& entry : fromText)
        entry.resize(std::min(entry.size(), entry.find('\0')));
    FUZZ_CHECK(fromText == expected);
    // Sorted by what shows first: a named entry's name, any other entry itself.
    const auto shown = [](const std::string& entry) {
        RecipientLine recipient = ParseRecipientLine(entry);
        return recipient.name.empty() ? recipient.address : recipient.name;
    };
    std::stable_sort(expected.begin(), expected.end(), [&shown](const std::string& entryA, const std::string& entryB) {
        const std::string a = shown(entryA), b = shown(entryB);
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    FUZZ_CHECK(loaded == expected);
    for (const std::string& entry : loaded)
        FUZZ_CHECK(IsUtf8(entry) == static_cast<bool>(g_utf8_validate(entry.data(), static_cast<gssize>(entry.size()), nullptr)));
    FUZZ_CHECK(fuzz::ReadFile("recipients.txt") == content);  // the reader never writes
    return 0;
}
