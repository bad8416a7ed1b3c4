#pragma once
// A template's drop-down list used as a fixed choice: its entries in the order given (the
// recipient list's CComboBox keeps entries of its own, sorted), exchanged by index.
#include <string>
#include <vector>

class CDataExchange;
class wxWindow;

// Replaces the entries of the list control; nothing is selected afterwards.
void SetChoiceEntries(wxWindow* control, const std::vector<std::string>& entries);

// The index of the selected entry (-1: none) <-> the list control with controlId.
void DDX_CBIndex(CDataExchange* pDX, int controlId, int& index);
