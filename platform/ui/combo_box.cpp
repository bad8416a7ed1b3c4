#include "platform/ui/combo_box.h"

#include "platform/ui/drop_down_list.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {
// The list's order: case folded, as a sorted drop-down list orders its entries.
bool SortsBefore(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}
}  // namespace

DropDownList* CComboBox::Control() const
{
    return dynamic_cast<DropDownList*>(m_wnd);
}

int CComboBox::AddString(const char* text)
{
    std::string entry = text ? text : "";
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry, SortsBefore);
    int index = static_cast<int>(at - m_entries.begin());
    m_entries.insert(at, entry);
    if (m_selection >= index)
        ++m_selection;
    if (DropDownList* c = Control())
        c->InsertEntry(entry, static_cast<unsigned>(index));
    return index;
}

void CComboBox::AddStrings(std::vector<std::string> entries)
{
    // Stable: equal entries keep the order given and follow those already listed, as AddString
    // places them.
    std::stable_sort(entries.begin(), entries.end(), SortsBefore);
    if (m_selection != CB_ERR) {
        const std::string& selected = m_entries[static_cast<std::size_t>(m_selection)];
        m_selection += static_cast<int>(
            std::lower_bound(entries.begin(), entries.end(), selected, SortsBefore) - entries.begin());
    }
    std::vector<std::string> merged;
    merged.reserve(m_entries.size() + entries.size());
    std::merge(std::make_move_iterator(m_entries.begin()), std::make_move_iterator(m_entries.end()),
               std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()),
               std::back_inserter(merged), SortsBefore);
    m_entries = std::move(merged);
    if (DropDownList* c = Control())
        c->SetEntries(m_entries, m_selection);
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
    m_selection = index >= 0 && index < GetCount() ? index : CB_ERR;
    if (DropDownList* c = Control())
        c->SetSelection(m_selection == CB_ERR ? wxNOT_FOUND : m_selection);
    return index == CB_ERR ? CB_ERR : m_selection;
}

int CComboBox::GetLBTextLen(int index) const
{
    return index >= 0 && index < GetCount() ? static_cast<int>(m_entries[static_cast<std::size_t>(index)].size()) : CB_ERR;
}

std::string CComboBox::GetLBText(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[static_cast<std::size_t>(index)] : std::string();
}

void CComboBox::OnAttached()
{
    if (DropDownList* c = Control())
        c->SetEntries(m_entries, m_selection);
}

void CComboBox::OnDetaching()
{
    m_selection = GetCurSel();  // the user's choice outlives the control
}
