#include "app/core/recipient_book.h"

#include "platform/regular_file.h"
#include "platform/text/ascii_text.h"

bool ReadRecipientBook(const std::string& path, std::vector<RecipientLine>& entries)
{
    std::string bytes;
    if (!ReadRegularFile(path, kMaxRecipientBookBytes, bytes))
        return false;
    std::string_view text(bytes);
    text = text.substr(0, text.find('\x1A'));
    entries.clear();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            entries.push_back(ParseRecipientLine(line));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return true;
}

const RecipientLine* FindRecipientByName(const std::vector<RecipientLine>& entries, std::string_view name)
{
    name = TrimBlanks(name);
    if (name.empty())
        return nullptr;
    for (const RecipientLine& entry : entries) {
        if (!entry.name.empty() && EqualsIgnoringAsciiCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}
