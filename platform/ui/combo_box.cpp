/*
 * Keeps a sorted list of entries, each holding the raw text and the view that m_viewer makes of
 * it, and mirrors the list into a DropDownList when one is attached. m_entries stays sorted by
 * SortsBefore on the shown text. m_selection holds the selected index while no control is
 * attached; while one is, the control's own selection wins. OnAttached pushes the whole list into
 * a new control, and OnDetaching saves the control's selection before it goes.
 */
#include "platform/ui/combo_box.h"

#include "platform/ui/drop_down_list.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <numeric>

// The list's order: the shown texts case folded, as a sorted drop-down list orders its entries.
bool CComboBox::SortsBefore(const Entry& a, const Entry& b)
{
    const std::string& x = a.view.shown;
    const std::string& y = b.view.shown;
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        // Each byte goes through std::tolower, so "apple" sorts before "Banana".
        return std::tolower(static_cast<unsigned char>(p)) < std::tolower(static_cast<unsigned char>(q));
    });
}

CComboBox::Entry CComboBox::MakeEntry(std::string text) const
{
    // Without a viewer, the shown text is the text itself.
    EntryView view = m_viewer ? m_viewer(text) : EntryView{text, {}};
    return {std::move(text), std::move(view)};
}

std::vector<EntryView> CComboBox::Views() const
{
    std::vector<EntryView> views;
    views.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        views.push_back(e.view);
    return views;
}

DropDownList* CComboBox::Control() const
{
    return dynamic_cast<DropDownList*>(m_wnd);
}

int CComboBox::AddString(const char* text)
{
    Entry entry = MakeEntry(text ? text : "");
    // upper_bound puts a new entry after any equal one: adding "B" to "a", "b" gives index 2.
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry, SortsBefore);
    int index = static_cast<int>(at - m_entries.begin());
    // The control is told before the move below, while entry still holds its view.
    if (DropDownList* c = Control())
        c->InsertEntry(entry.view, static_cast<unsigned>(index));
    m_entries.insert(at, std::move(entry));
    // A selection at or after the new index moves down one, so it stays on the same entry.
    if (m_selection >= index)
        ++m_selection;
    return index;
}

void CComboBox::AddStrings(std::vector<std::string> texts)
{
    // Stable: equal entries keep the order given and follow those already listed, as AddString
    // places them.
    std::vector<Entry> entries;
    entries.reserve(texts.size());
    for (std::string& text : texts)
        entries.push_back(MakeEntry(std::move(text)));
    std::stable_sort(entries.begin(), entries.end(), SortsBefore);
    // The shift is worked out before the merge moves the old entries away. With the selection at 1
    // and two new entries sorting before it, the selection becomes 3.
    if (m_selection != CB_ERR) {
        const Entry& selected = m_entries[static_cast<std::size_t>(m_selection)];
        m_selection += static_cast<int>(
            std::lower_bound(entries.begin(), entries.end(), selected, SortsBefore) - entries.begin());
    }
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + entries.size());
    // std::merge takes equal entries from m_entries first, which matches the lower_bound count
    // above.
    std::merge(std::make_move_iterator(m_entries.begin()), std::make_move_iterator(m_entries.end()),
               std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()),
               std::back_inserter(merged), SortsBefore);
    m_entries = std::move(merged);
    if (DropDownList* c = Control())
        c->SetEntries(Views(), m_selection);
}

void CComboBox::SetEntryViewer(EntryViewer viewer)
{
    m_viewer = std::move(viewer);
    for (Entry& entry : m_entries)
        entry.view = MakeEntry(entry.text).view;
    // New views may change the shown texts, so the entries are sorted again. The stable sort keeps
    // tied entries in their old order.
    std::vector<std::size_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return SortsBefore(m_entries[a], m_entries[b]); });
    // The selection is read before the entries move, then follows its entry to its new position.
    const int selected = GetCurSel();
    std::vector<Entry> sorted;
    sorted.reserve(m_entries.size());
    m_selection = CB_ERR;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (static_cast<int>(order[i]) == selected)
            m_selection = static_cast<int>(i);
        sorted.push_back(std::move(m_entries[order[i]]));
    }
    m_entries = std::move(sorted);
    if (DropDownList* c = Control())
        c->SetEntries(Views(), m_selection);
}

void CComboBox::ResetContent()
{
    m_entries.clear();
    m_selection = CB_ERR;
    if (DropDownList* c = Control())
        c->Clear();
}

int CComboBox::GetCount() const
{
    return static_cast<int>(m_entries.size());
}

int CComboBox::GetCurSel() const
{
    if (DropDownList* c = Control()) {
        int sel = c->GetSelection();
        return sel >= 0 && sel < GetCount() ? sel : CB_ERR;
    }
    return m_selection;
}

int CComboBox::SetCurSel(int index)
{
    // An index out of range clears the selection: SetCurSel(7) with three entries returns CB_ERR.
    m_selection = index >= 0 && index < GetCount() ? index : CB_ERR;
    if (DropDownList* c = Control())
        c->SetSelection(m_selection == CB_ERR ? wxNOT_FOUND : m_selection);
    return index == CB_ERR ? CB_ERR : m_selection;
}

int CComboBox::GetLBTextLen(int index) const
{
    // The length is that of the stored text, not of its shown view.
    return index >= 0 && index < GetCount() ? static_cast<int>(m_entries[static_cast<std::size_t>(index)].text.size()) : CB_ERR;
}

std::string CComboBox::GetLBText(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[static_cast<std::size_t>(index)].text : std::string();
}

void CComboBox::OnAttached()
{
    if (DropDownList* c = Control())
        c->SetEntries(Views(), m_selection);
}

void CComboBox::OnDetaching()
{
    m_selection = GetCurSel();  // the user's choice outlives the control
}
