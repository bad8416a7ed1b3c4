#pragma once
// The recipient list "recipients.txt" in the current folder: one recipient per line, a bare address
// or Name <address>, shown in the main dialog's sorted drop-down list. The user edits it in a text
// editor and reloads it; Add recipient appends a line.
#include "app/core/recipient_list.h"

class CComboBox;
class CWnd;

// Appends the file's entries to list without selecting one; a named entry shows its name, with
// the address beside it, and sorts by the name. A missing file is created empty (a
// dangling symbolic link in its place is not followed: its target is not made). When the file can
// neither be opened nor created it shows "Unable to open Recipients file", owned by owner, and
// leaves the list as it was. The entries are those ReadRecipientEntries reads.
void LoadRecipients(CComboBox& list, const CWnd* owner);

// The Reload button: empties the list (and its selection) and loads the file again.
void ReloadRecipients(CComboBox& list, const CWnd* owner);

// The Recipients command: opens the file in the user's text editor and returns. When no editor
// can be found (or the desktop's handler finds none), a box owned by owner says so and names the
// file's full path.
void EditRecipients(const CWnd* owner);
