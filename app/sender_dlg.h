#pragma once
// The main window: recipient list, subject and message, Send; its menu reaches the Settings
// dialog, the recipient file, help and the About box.
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"

#include <string>

class CSenderDlg : public CDialog {
public:
    CSenderDlg();
    ~CSenderDlg() override;

    static const MessageMap* ClassMessageMap();
    const MessageMap* GetMessageMap() const override { return ClassMessageMap(); }

    CComboBox m_recipientBox;
    std::string m_message;
    std::string m_subject;
    HICON m_icon = nullptr;
    CWnd m_messageCount;  // the line under the Message field
    CWnd m_smsCount;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

    // Close, Enter and Exit (after the fields are validated), Esc and the window's Close: with an
    // unsent message in the fields, they first ask "Discard the unsent message?".
    void OnOK() override;
    void OnCancel() override;

    void OnSysCommand(WPARAM id, LPARAM lParam);
    void OnPaint();
    LRESULT OnQueryDragIcon(WPARAM, LPARAM);
    void OnSettings();
    void OnExit();
    void OnEditRecipients();
    void OnSend();
    void OnAbout();
    void OnReload();
    void OnAddRecipient();
    void OnMessageChanged();

private:
    // True when nothing unsent would be lost, or the user agreed to lose it.
    bool MayDiscardUnsent();

    // What the last accepted Send sent: fields still holding exactly that are not unsent.
    std::string m_sentSubject;
    std::string m_sentMessage;
};
