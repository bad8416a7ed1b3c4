#pragma once
// The question asked before a Send to a gateway that no longer delivers.
class CComboBox;
class CWnd;

// When the recipient selected in recipients goes through a gateway that the directory (the shipped
// one and the user's gateways.txt) marks as no longer delivering, asks its question ("This
// gateway stopped delivering on 17 June 2025. Send anyway?") in a box owned by owner, titled with
// the gateway's name, Yes / No with No the default. True when the Send may go on: Yes, or nothing
// to ask (no selection, an address of no known gateway, a gateway that still delivers).
bool MaySendToGateway(const CWnd& owner, const CComboBox& recipients);
