#pragma once
// The recipient list "recipients.txt" in the current folder: one recipient per line, a bare address
// or Name <address>, shown in the main dialog's sorted drop-down list. The user edits it in a text
// editor and reloads it; Add recipient appends a line.
#include "app/core/recipient_book.h"  // kRecipientFileName

#include <cstddef>
#include <string_view>

class CComboBox;
class CWnd;

// Longest entry of a bare address; a longer line is cut into pieces of this length, each its own
// entry (a line of exactly this length is followed by an empty entry).
inline constexpr std::size_t kMaxRecipientLength = 79;
// Longest line in the Name <address> form that is one entry however long; a longer one is read
// as a bare address.
inline constexpr std::size_t kMaxNamedRecipientLength = 512;
// Entries read at most from one file; the rest is ignored, as if the file ended there.
inline constexpr std::size_t kMaxRecipients = 10000;

// Appends the file's entries to list without selecting one; a named entry shows its name, with
// the address beside it, and sorts by the name. A missing file is created empty (a
// dangling symbolic link in its place is not followed: its target is not made). When the file can
// neither be opened nor created it shows "Unable to open Recipients file", owned by owner, and
// leaves the list as it was. Entries are the file's bytes, whatever their encoding.
void LoadRecipients(CComboBox& list, const CWnd* owner);

// Whether the list reads line (with its line end) as exactly one entry.
bool IsOneRecipientEntry(std::string_view line);

// The Reload button: empties the list (and its selection) and loads the file again.
void ReloadRecipients(CComboBox& list, const CWnd* owner);

// The Recipients command: opens the file in the user's text editor and returns. When no editor
// can be found (or the desktop's handler finds none), a box owned by owner says so and names the
// file's full path.
void EditRecipients(const CWnd* owner);
