#pragma once
// The recipients of "recipients.txt" looked up by name, for callers that are given a name rather
// than an address (the command-line sender). The file is read as the window's list reads it
// (RecipientEntries), each entry as ParseRecipientLine reads it.
#include "app/core/recipient_line.h"
#include "app/core/recipient_list.h"  // kRecipientFileName

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The file is small by nature; a larger one is refused rather than read in part.
inline constexpr std::size_t kMaxRecipientBookBytes = 1024 * 1024;

// The entries of the file at path, in file order, skipping empty ones. False with errno set when
// the file cannot be read as a regular file of at most kMaxRecipientBookBytes (see
// ReadRegularFile).
bool ReadRecipientBook(const std::string& path, std::vector<RecipientLine>& entries);

// The first entry whose name equals name, ignoring the case of ASCII letters and blanks around
// name; null when none has it. Entries without a name are never found this way.
const RecipientLine* FindRecipientByName(const std::vector<RecipientLine>& entries, std::string_view name);
