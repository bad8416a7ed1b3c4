#pragma once
// A template's combobox control used as a fixed choice: its entries in the order given (the
// recipient list's CComboBox keeps entries of its own, sorted), exchanged by index.
#include <string>
#include <vector>

class CDataExchange;
class wxWindow;

// Replaces the entries of the drop-down list control; nothing is selected afterwards.
void SetDropDownEntries(wxWindow* control, const std::vector<std::string>& entries);

// The index of the selected entry (-1: none) <-> the control with controlId.
void DDX_CBIndex(CDataExchange* pDX, int controlId, int& index);
