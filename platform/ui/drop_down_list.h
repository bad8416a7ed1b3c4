#pragma once
// The read-only drop-down list of the dialog templates ("combobox"): a closed box showing the
// chosen entry and a list that drops down. The list is drawn on demand, so it opens at once also
// with ten thousand entries (a menu of one item per entry does not); it keeps one tab stop and
// the accessible role of a combo box, and typing a letter jumps to the next entry starting with
// it, as a list box does. Entries are the program's bytes: what is no valid UTF-8 shows with a
// replacement mark. Each entry is one line now; the list is drawn by the control, so an entry
// can grow a second text (a name beside the address) without a new control.
#include <wx/odcombo.h>

#include <string>
#include <vector>

class DropDownList : public wxOwnerDrawnComboBox {
public:
    DropDownList(wxWindow* parent, int id, const wxPoint& position, int width);

    // All entries at once, in the order given; selection -1 chooses none.
    void SetEntries(const std::vector<std::string>& entries, int selection);
    void InsertEntry(const std::string& entry, unsigned index);

    // The entry jumped to by typing c now, or -1 (also exposed for tests).
    int JumpTarget(wxChar c);

private:
    int FindTyped() const;
    void UpdateAccessibleValue();

    wxString m_typed;      // what was typed in quick succession
    wxLongLong m_typedAt = 0;
};

// How an entry shows: its text, with a replacement mark for each byte sequence that is not UTF-8.
wxString ShownEntryText(const std::string& entry);
