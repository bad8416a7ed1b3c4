#pragma once
// The recipient list's combo box: a drop-down list whose entries live in the object itself, kept in
// sorted order, and mirrored into the toolkit control (DropDownList) while one is attached. Without
// a control it still works, which lets the shell's logic be tested without a display. Entries are
// bytes as given; GetLBText returns them unchanged, whatever the control shows for them.
#include "platform/ui/wnd.h"

#include <functional>
#include <string>
#include <vector>

class DropDownList;

inline constexpr int CB_ERR = -1;

// How an entry shows: the text shown first, by which the list sorts and typing jumps, and a second
// text drawn beside it in a quieter colour (empty: none).
struct EntryView {
    std::string shown;
    std::string aside;
};
using EntryViewer = std::function<EntryView(const std::string& entry)>;

class CComboBox : public CWnd {
public:
    int AddString(const char* text);      // inserts in sorted place; returns its index
    // Adds many entries in one step (sorted once, the control filled once), as AddString would
    // one by one.
    void AddStrings(std::vector<std::string> entries);
    void ResetContent();                  // removes every entry and the selection
    int GetCount() const;
    int GetCurSel() const;                // CB_ERR when nothing is selected
    int SetCurSel(int index);             // CB_ERR deselects
    int GetLBTextLen(int index) const;    // CB_ERR for a bad index
    std::string GetLBText(int index) const;  // empty for a bad index

    // How entries show from now on; without one an entry shows as it is. The entries listed are
    // placed anew (the selection stays with its entry).
    void SetEntryViewer(EntryViewer viewer);

protected:
    void OnAttached() override;
    void OnDetaching() override;

private:
    struct Entry {
        std::string text;
        EntryView view;
    };
    static bool SortsBefore(const Entry& a, const Entry& b);
    Entry MakeEntry(std::string text) const;
    std::vector<EntryView> Views() const;
    DropDownList* Control() const;

    std::vector<Entry> m_entries;
    int m_selection = CB_ERR;
    EntryViewer m_viewer;
};
