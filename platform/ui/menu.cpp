/*
 * Builds menus from text resources and shows them through the toolkit. A resource starts with a
 * two-token "menu" line followed by item, separator and popup lines, and each popup is closed by
 * "end". ParseItems walks these lines recursively, with the caller and callee sharing one index. A
 * CMenu keeps its own item list and builds a new wxMenu or wxMenuBar each time one is needed,
 * mapping commands to toolkit ids through a table that only grows.
 */
#include "platform/ui/menu.h"

#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

#include <wx/menu.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace {
// Read by IsMenuOpen; it is true only while TrackPopupMenu has a popup open.
bool g_menuOpen = false;

// The toolkit takes menu ids below 0x7FFF only; commands (up to 0xFFFF) get ids from 10000 up,
// above the toolkit's stock ids.
std::vector<UINT>& CommandTable()
{
    static std::vector<UINT> commands;
    return commands;
}
constexpr int kFirstToolkitMenuId = 10000;

// When a nested call returns, i points at the popup's "end", and the outer loop's ++i moves past
// it. For example, given "popup File", "item 1 Open", "end", the nested call appends Open and
// returns true at "end".
bool ParseItems(const std::vector<std::vector<std::string>>& lines, std::size_t& i, CMenu& menu, bool nested)
{
    for (; i < lines.size(); ++i) {
        const auto& line = lines[i];
        int id = 0;
        // At top level a stray "end" fails the parse; inside a popup it closes the popup.
        if (line[0] == "end") {
            return nested;
        } else if (line[0] == "separator" && line.size() == 1) {
            menu.AppendMenu(MF_SEPARATOR);
        } else if (line[0] == "item" && line.size() == 3 && ParseResourceInt(line[1], id) && id > 0) {
            menu.AppendMenu(MF_STRING, static_cast<UINT>(id), line[2].c_str());
        } else if (line[0] == "popup" && (line.size() == 2 || (line.size() == 3 && line[2] == "right"))) {
            auto popup = std::make_unique<CMenu>();
            ++i;
            if (!ParseItems(lines, i, *popup, true))
                return false;
            // A third token "right" marks the popup as right-aligned.
            menu.AppendPopup(line[1].c_str(), std::move(popup), line.size() == 3);
        } else {
            return false;
        }
    }
    return !nested;  // a popup without its end
}
}  // namespace

int MenuCommandToToolkitId(UINT command)
{
    auto& table = CommandTable();
    // This is a linear search, and a command seen before keeps its first id. For example, commands
    // 57665 and then 100 get 10000 and 10001, and asking for 57665 again returns 10000.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == command)
            return kFirstToolkitMenuId + static_cast<int>(i);
    table.push_back(command);
    return kFirstToolkitMenuId + static_cast<int>(table.size() - 1);
}

UINT ToolkitIdToMenuCommand(int toolkitId)
{
    const auto& table = CommandTable();
    std::size_t i = static_cast<std::size_t>(toolkitId - kFirstToolkitMenuId);
    // For ids below 10000, i wraps around, but the first test rejects them before the index is
    // used. Unknown ids give 0.
    return toolkitId >= kFirstToolkitMenuId && i < table.size() ? table[i] : 0;
}

bool IsMenuOpen()
{
    return g_menuOpen;
}

void SetMenuOpen(bool open)
{
    g_menuOpen = open;
}

bool CMenu::Parse(const std::string& text)
{
    // After a failed parse, the menu keeps whatever items were appended before the error.
    m_items.clear();
    auto lines = TokenizeResourceText(text);
    if (lines.empty() || lines[0].size() != 2 || lines[0][0] != "menu")
        return false;
    std::size_t i = 1;
    return ParseItems(lines, i, *this, false);
}

bool CMenu::LoadMenu(int id)
{
    std::string_view text = FindResourceFile("menu-" + std::to_string(id) + ".txt");
    // A missing resource gives empty text and fails without parsing.
    return !text.empty() && Parse(std::string(text));
}

bool CMenu::AppendMenu(UINT flags, UINT id, const char* text)
{
    Item item;
    item.separator = (flags & MF_SEPARATOR) != 0;
    if (!item.separator) {
        item.id = id;
        // A null text becomes empty; a separator keeps the default id and text.
        item.text = text ? text : "";
    }
    m_items.push_back(std::move(item));
    return true;
}

void CMenu::AppendPopup(const char* text, std::unique_ptr<CMenu> popup, bool rightAligned)
{
    Item item;
    item.text = text ? text : "";
    item.popup = std::move(popup);
    item.rightAligned = rightAligned;
    m_items.push_back(std::move(item));
}

CMenu* CMenu::GetSubMenu(int index) const
{
    return index >= 0 && index < GetMenuItemCount() ? m_items[static_cast<std::size_t>(index)].popup.get() : nullptr;
}

wxMenu* CMenu::CreateToolkitMenu() const
{
    // The caller owns the returned menu, and each submenu is handed to its parent menu.
    auto* menu = new wxMenu;
    for (const Item& item : m_items) {
        if (item.separator)
            menu->AppendSeparator();
        else if (item.popup)
            menu->AppendSubMenu(item.popup->CreateToolkitMenu(), ToToolkit(item.text));
        else
            menu->Append(MenuCommandToToolkitId(item.id), ToToolkit(item.text));
    }
    return menu;
}

wxMenuBar* CMenu::CreateToolkitMenuBar() const
{
    auto* bar = new wxMenuBar;
    // Only popups go onto the bar; plain items and separators at top level are skipped.
    for (const Item& item : m_items)
        if (item.popup)
            bar->Append(item.popup->CreateToolkitMenu(), ToToolkit(item.text));
    return bar;
}

UINT CMenu::TrackPopupMenu(CWnd& owner, int x, int y, bool sysCommand) const
{
    wxWindow* window = owner.GetSafeHwnd();
    if (!window)
        return 0;
    std::unique_ptr<wxMenu> menu(CreateToolkitMenu());
    // The open menu takes the focus from its window, and the window has it back only some time
    // after the menu has closed; the command (an About box that gives the focus back when it
    // closes) runs at once, so the focus is noted before the menu opens and given back first.
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
    SetMenuOpen(true);
    int chosen = window->GetPopupMenuSelectionFromUser(*menu, wxPoint(x, y));
    SetMenuOpen(false);
    if (focus && wxWindow::FindFocus() != focus)
        focus->SetFocus();
    UINT command = chosen == wxID_NONE ? 0 : ToolkitIdToMenuCommand(chosen);
    if (command)
        owner.SendMessage(sysCommand ? WM_SYSCOMMAND : WM_COMMAND, command);
    return command;
}
