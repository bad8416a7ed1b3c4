#pragma once
// The read-only drop-down list of the dialog templates ("combobox"): a closed box showing the
// chosen entry and a list that drops down. The list is drawn on demand, so it opens at once also
// with ten thousand entries (a menu of one item per entry does not); it keeps one tab stop and
// the accessible role of a combo box, and typing a letter jumps to the next entry starting with
// it, as a list box does. Entries are the program's bytes: what is no valid UTF-8 shows with a
// replacement mark. An entry may carry a second text, drawn beside it in a quieter colour (an
// address beside a name); typing jumps by the first.
#include "platform/ui/combo_box.h"

#include <wx/odcombo.h>

#include <string>
#include <vector>

class DropDownList : public wxOwnerDrawnComboBox {
public:
    DropDownList(wxWindow* parent, int id, const wxPoint& position, int width);

    // All entries at once, in the order given; selection -1 chooses none.
    void SetEntries(const std::vector<EntryView>& entries, int selection);
    void InsertEntry(const EntryView& entry, unsigned index);
    void Clear() override;
    // A choice the program makes is told to screen readers as the user's is.
    using wxOwnerDrawnComboBox::SetSelection;
    void SetSelection(int n) override;

    // The entry jumped to by typing c now, or -1 (also exposed for tests).
    int JumpTarget(wxChar c);

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;

private:
    int FindTyped() const;
    wxString Aside(int item) const;
    void UpdateAccessibleValue();

    std::vector<wxString> m_asides;  // each entry's second text, in entry order
    wxString m_typed;      // what was typed in quick succession
    wxLongLong m_typedAt = 0;
};

// How an entry shows: its text, with a replacement mark for each byte sequence that is not UTF-8.
wxString ShownEntryText(const std::string& entry);
