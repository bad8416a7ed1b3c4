/*
 * Looks up the selected recipient's address in the gateway directory and, when that gateway has a
 * retirement question, lets the Send go on only on Yes.
 */
#include "app/gateway_question.h"

#include "app/core/gateway_directory.h"
#include "app/core/gateway_status.h"
#include "app/core/recipient_line.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/wnd.h"

bool MaySendToGateway(const CWnd& owner, const CComboBox& recipients)
{
    const int selected = recipients.GetCurSel();
    // With nothing selected there is nothing to ask here, and PrepareSend reports the missing
    // recipient next.
    if (selected == CB_ERR)
        return true;
    const std::string address = ParseRecipientLine(recipients.GetLBText(selected)).address;
    // Read afresh, so that a gateways.txt edited meanwhile counts.
    const GatewayDirectory directory = LoadGatewayDirectory();
    const GatewayEntry* gateway = FindGatewayForAddress(directory.entries, address);
    if (!gateway)
        return true;
    const std::string question = RetiredGatewayQuestion(*gateway, Today());
    // An empty question means the gateway still delivers as of Today(), so the Send goes on
    // without a box.
    return question.empty() ||
           owner.MessageBox(question.c_str(), gateway->name.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}
