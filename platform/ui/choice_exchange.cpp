/*
 * Fills a toolkit list control with fixed entries and exchanges its selection by index; both
 * functions do nothing for a control that holds no items.
 */
#include "platform/ui/choice_exchange.h"

#include "platform/ui/dialog.h"

#include <wx/ctrlsub.h>

void SetChoiceEntries(wxWindow* control, const std::vector<std::string>& entries)
{
    auto* list = dynamic_cast<wxItemContainer*>(control);
    if (!list)
        return;
    wxArrayString items;
    for (const std::string& entry : entries)
        items.Add(ToToolkit(entry));
    list->Set(items);
    list->SetSelection(wxNOT_FOUND);
}

void DDX_CBIndex(CDataExchange* pDX, int controlId, int& index)
{
    if (pDX->Failed())
        return;
    auto* list = dynamic_cast<wxItemContainer*>(pDX->PrepareCtrl(controlId));
    if (!list)
        return;
    if (pDX->m_bSaveAndValidate)
        index = list->GetSelection();
    else
        list->SetSelection(index >= 0 && static_cast<unsigned>(index) < list->GetCount() ? index : wxNOT_FOUND);
}
