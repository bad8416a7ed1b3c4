/*
 * Implements the owner-drawn read-only drop-down list. Entries and their side texts are kept index
 * for index, and each item is drawn with its side text after it. Typing selects entries: the
 * closed box goes through the popup's OnComboCharEvent and the open list through a char handler
 * bound in Create, and both ask JumpTarget. JumpTarget keeps the typed prefix and its time and
 * searches with FindTyped. Selection changes through SetSelection, InsertEntry and combobox events
 * refresh the ATK description a screen reader reads.
 */
#include "platform/ui/drop_down_list.h"

#include "platform/ui/wnd.h"

#include <gtk/gtk.h>
#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>
#include <wx/time.h>

namespace {
// Letters typed within this time of each other make one prefix, as in a list box.
constexpr int kTypingPauseMs = 1000;

// The list that drops down; it takes the same typing as the closed box.
class JumpingPopup : public wxVListBoxComboPopup {
public:
    bool Create(wxWindow* parent) override
    {
        if (!wxVListBoxComboPopup::Create(parent))
            return false;
        // In the open list, a letter with no modifier moves the list's own highlight; modified
        // keys and letters with no match go on to the default handling.
        Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
            // The cast holds because this popup is installed only by DropDownList's constructor.
            auto* list = static_cast<DropDownList*>(m_combo);
            int target = e.GetModifiers() == wxMOD_NONE ? list->JumpTarget(e.GetUnicodeKey()) : -1;
            if (target < 0)
                return e.Skip();
            SetSelection(target);
        });
        return true;
    }

    // In the closed box, a jump selects the entry and then sends wxEVT_COMBOBOX itself, because
    // SetSelection raises no event; the handler bound in the constructor then sees it like a
    // user's choice.
    void OnComboCharEvent(wxKeyEvent& e) override
    {
        auto* list = static_cast<DropDownList*>(m_combo);
        int target = e.GetModifiers() == wxMOD_NONE ? list->JumpTarget(e.GetUnicodeKey()) : -1;
        if (target < 0)
            return wxVListBoxComboPopup::OnComboCharEvent(e);
        list->SetSelection(target);
        wxCommandEvent changed(wxEVT_COMBOBOX, list->GetId());
        changed.SetEventObject(list);
        changed.SetInt(target);
        list->GetEventHandler()->ProcessEvent(changed);
    }
};

bool StartsWithFolded(const wxString& text, const wxString& prefix)
{
    // Case-insensitive prefix test; an empty prefix matches any text.
    return text.length() >= prefix.length() && text.Left(prefix.length()).IsSameAs(prefix, false);
}
}  // namespace

wxString ShownEntryText(const std::string& entry)
{
    // Invalid byte sequences become replacement marks, so FromUTF8, which yields an empty string
    // for invalid UTF-8, gets valid text.
    gchar* valid = g_utf8_make_valid(entry.data(), static_cast<gssize>(entry.size()));
    wxString shown = wxString::FromUTF8(valid);
    g_free(valid);
    return shown;
}

DropDownList::DropDownList(wxWindow* parent, int id, const wxPoint& position, int width)
{
    SetPopupControl(new JumpingPopup);
    Create(parent, id, wxString(), position, wxSize(width, -1), 0, nullptr, wxCB_READONLY);
    // The owner-drawn control takes the combo box role so screen readers treat it as one.
    if (AtkObject* a = gtk_widget_get_accessible(static_cast<GtkWidget*>(GetHandle())))
        atk_object_set_role(a, ATK_ROLE_COMBO_BOX);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
        UpdateAccessibleValue();
        // Skipped so handlers elsewhere still receive the choice.
        e.Skip();
    });
}

void DropDownList::SetEntries(const std::vector<EntryView>& entries, int selection)
{
    wxArrayString shown;
    shown.reserve(entries.size());
    // Clear also empties m_asides. Side texts are then pushed in the same order as the shown
    // texts, so index i names the same entry in both.
    Clear();
    for (const EntryView& e : entries) {
        shown.push_back(ShownEntryText(e.shown));
        m_asides.push_back(e.aside.empty() ? wxString() : ShownEntryText(e.aside));
    }
    Append(shown);
    // An out-of-range selection, including -1, shows nothing: 3 entries with selection 5 give
    // wxNOT_FOUND.
    SetSelection(selection >= 0 && selection < static_cast<int>(entries.size()) ? selection : wxNOT_FOUND);
}

void DropDownList::InsertEntry(const EntryView& entry, unsigned index)
{
    Insert(ShownEntryText(entry.shown), index);
    // The index is clamped so the vector insert stays in range even when m_asides is shorter than
    // the item list, as after plain Append calls.
    m_asides.insert(m_asides.begin() + std::min<std::size_t>(index, m_asides.size()),
                    entry.aside.empty() ? wxString() : ShownEntryText(entry.aside));
    UpdateAccessibleValue();
}

void DropDownList::SetSelection(int n)
{
    wxOwnerDrawnComboBox::SetSelection(n);
    UpdateAccessibleValue();
}

void DropDownList::Clear()
{
    m_asides.clear();
    wxOwnerDrawnComboBox::Clear();
}

wxString DropDownList::Aside(int item) const
{
    // Entries put in as plain choices (through the item container) have none.
    return item >= 0 && static_cast<std::size_t>(item) < m_asides.size() ? m_asides[static_cast<std::size_t>(item)] : wxString();
}

void DropDownList::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    if (item < 0 || static_cast<unsigned>(item) >= GetCount())
        return;
    const wxString shown = GetString(static_cast<unsigned>(item));
    // The closed box starts text at the control's margin and list rows start 2 pixels in. Text is
    // centred vertically: a row 20 high with characters 14 high gives rect.y + 3.
    const int x = rect.x + ((flags & wxODCB_PAINTING_CONTROL) ? GetMargins().x : 2);
    const int y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
    dc.DrawText(shown, x, y);
    const wxString aside = Aside(item);
    if (aside.empty())
        return;
    // Quieter beside the entry, except on the highlight of a chosen entry, where it keeps the
    // highlight's text colour to stay readable.
    const wxColour normal = dc.GetTextForeground();
    // A row counts as highlighted by the selected flag or when the context already draws in the
    // highlight text colour.
    const bool highlighted = (flags & wxODCB_PAINTING_SELECTED) != 0
                             || normal == wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    if (!highlighted)
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    // The side text starts two character widths after the shown text.
    dc.DrawText(aside, x + dc.GetTextExtent(shown).x + 2 * dc.GetCharWidth(), y);
    // The original colour is restored so the next row starts from it.
    dc.SetTextForeground(normal);
}

int DropDownList::JumpTarget(wxChar c)
{
    // Control characters, DEL, no key and an empty list jump nowhere and leave the typed prefix
    // untouched.
    if (c == WXK_NONE || c < ' ' || c == 0x7F || GetCount() == 0)
        return -1;
    wxLongLong now = wxGetLocalTimeMillis();
    // A pause of more than a second starts a new prefix.
    if (now - m_typedAt > kTypingPauseMs)
        m_typed.clear();
    m_typedAt = now;
    m_typed += c;
    int found = FindTyped();
    // Example: with "apple" and "xray", typing "a" then "x" quickly finds no "ax", so "x" alone is
    // tried and finds "xray".
    if (found < 0 && m_typed.length() > 1) {
        m_typed = wxString(c);  // no entry starts so: the letter starts a new search
        found = FindTyped();
    }
    return found;
}

int DropDownList::FindTyped() const
{
    // The same letter again steps to the next entry starting with it; more letters narrow the
    // search from the entry shown now.
    const bool repeated = m_typed.find_first_not_of(m_typed[0]) == wxString::npos;
    const wxString prefix = repeated ? wxString(m_typed[0]) : m_typed;
    const int count = static_cast<int>(GetCount());
    // While the list is open, its highlighted row, which can differ from the box's selection, is
    // the starting point.
    const int current = IsPopupShown() ? GetVListBoxComboPopup()->wxVListBox::GetSelection() : GetSelection();
    const int start = current < 0 ? 0 : (repeated ? current + 1 : current);
    for (int step = 0; step < count; ++step) {
        // The modulo wraps around so every entry is checked once: with count 5 and start 4, the
        // order is 4, 0, 1, 2, 3.
        int i = (start + step) % count;
        if (StartsWithFolded(GetString(static_cast<unsigned>(i)), prefix))
            return i;
    }
    return -1;
}

void DropDownList::UpdateAccessibleValue()
{
    // A screen reader hears the label as the name and the chosen entry as the description.
    if (AtkObject* a = gtk_widget_get_accessible(static_cast<GtkWidget*>(GetHandle()))) {
        const int selected = GetSelection();
        wxString entry;
        if (selected >= 0) {
            entry = GetString(static_cast<unsigned>(selected));
            if (!Aside(selected).empty())
                entry += ", " + Aside(selected);
        }
        // The description is "entry, side text", the entry alone, or empty when nothing is chosen.
        atk_object_set_description(a, entry.utf8_str().data());
    }
}
