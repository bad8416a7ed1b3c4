#include "platform/ui/drop_down_list.h"

#include "platform/ui/wnd.h"

#include <gtk/gtk.h>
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
        Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
            auto* list = static_cast<DropDownList*>(m_combo);
            int target = e.GetModifiers() == wxMOD_NONE ? list->JumpTarget(e.GetUnicodeKey()) : -1;
            if (target < 0)
                return e.Skip();
            SetSelection(target);
        });
        return true;
    }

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
    return text.length() >= prefix.length() && text.Left(prefix.length()).IsSameAs(prefix, false);
}
}  // namespace

wxString ShownEntryText(const std::string& entry)
{
    gchar* valid = g_utf8_make_valid(entry.data(), static_cast<gssize>(entry.size()));
    wxString shown = wxString::FromUTF8(valid);
    g_free(valid);
    return shown;
}

DropDownList::DropDownList(wxWindow* parent, int id, const wxPoint& position, int width)
{
    SetPopupControl(new JumpingPopup);
    Create(parent, id, wxString(), position, wxSize(width, -1), 0, nullptr, wxCB_READONLY);
    if (AtkObject* a = gtk_widget_get_accessible(static_cast<GtkWidget*>(GetHandle())))
        atk_object_set_role(a, ATK_ROLE_COMBO_BOX);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
        UpdateAccessibleValue();
        e.Skip();
    });
}

void DropDownList::SetEntries(const std::vector<std::string>& entries, int selection)
{
    wxArrayString shown;
    shown.reserve(entries.size());
    for (const std::string& e : entries)
        shown.push_back(ShownEntryText(e));
    Clear();
    Append(shown);
    SetSelection(selection >= 0 && selection < static_cast<int>(entries.size()) ? selection : wxNOT_FOUND);
    UpdateAccessibleValue();
}

void DropDownList::InsertEntry(const std::string& entry, unsigned index)
{
    Insert(ShownEntryText(entry), index);
    UpdateAccessibleValue();
}

int DropDownList::JumpTarget(wxChar c)
{
    if (c == WXK_NONE || c < ' ' || c == 0x7F || GetCount() == 0)
        return -1;
    wxLongLong now = wxGetLocalTimeMillis();
    if (now - m_typedAt > kTypingPauseMs)
        m_typed.clear();
    m_typedAt = now;
    m_typed += c;
    int found = FindTyped();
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
    const int current = IsPopupShown() ? GetVListBoxComboPopup()->wxVListBox::GetSelection() : GetSelection();
    const int start = current < 0 ? 0 : (repeated ? current + 1 : current);
    for (int step = 0; step < count; ++step) {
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
        int selected = GetSelection();
        atk_object_set_description(a, selected >= 0 ? GetString(static_cast<unsigned>(selected)).utf8_str().data() : "");
    }
}
