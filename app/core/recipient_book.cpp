/*
 * Loads the recipient book into parsed lines and finds an entry by name with a linear search that
 * ignores ASCII case.
 */
#include "app/core/recipient_book.h"

#include "app/core/recipient_list.h"
#include "platform/regular_file.h"
#include "platform/text/ascii_text.h"

bool ReadRecipientBook(const std::string& path, std::vector<RecipientLine>& entries)
{
    std::string bytes;
    if (!ReadRegularFile(path, kMaxRecipientBookBytes, bytes))
        return false;
    // Cleared only after a successful read, so on failure entries keeps what the caller had.
    entries.clear();
    for (const std::string& entry : RecipientEntries(bytes)) {
        if (!entry.empty())
            entries.push_back(ParseRecipientLine(entry));
    }
    return true;
}

const RecipientLine* FindRecipientByName(const std::vector<RecipientLine>& entries, std::string_view name)
{
    // Only the name looked for is trimmed; stored names are compared as ParseRecipientLine left
    // them.
    name = TrimBlanks(name);
    if (name.empty())
        return nullptr;
    for (const RecipientLine& entry : entries) {
        if (!entry.name.empty() && EqualsIgnoringAsciiCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}
