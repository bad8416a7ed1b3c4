#pragma once
// Add recipient: a name, a phone number and its gateway from the directory (res/gateways.txt and
// the user's own gateways.txt) make one line of recipients.txt. The address the gateway will take
// shows as the number is typed; OK appends the line to the file.
#include "app/core/gateway_directory.h"
#include "app/core/gateway_status.h"
#include "platform/ui/dialog.h"

#include <string>

class CComboBox;

class CAddRecipientDlg : public CDialog {
public:
    explicit CAddRecipientDlg(CWnd* parent = nullptr);

    static const MessageMap* ClassMessageMap();
    const MessageMap* GetMessageMap() const override { return ClassMessageMap(); }

    std::string m_name;
    std::string m_number;
    int m_gateway = -1;  // in directory order
    std::string m_line;  // after OK: the line added to the file

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;

    void OnNumberOrGatewayChanged();

private:
    const GatewayEntry* Gateway(int index) const;
    // Refuses with a box and the focus on the field at fault; true when the line is made.
    bool MakeLine(std::string& line);

    GatewayDirectory m_directory;
    GatewayDate m_today;
    CWnd m_status;
    CWnd m_address;
};

// The Add recipient button: runs the dialog; after OK the list is loaded again with the new
// entry selected.
void AddRecipient(CWnd& owner, CComboBox& recipients);
