#pragma once
// The main window: recipient list, subject and message, Send; its menu reaches the Settings
// dialog, the recipient file, help and the About box.
//
// A send runs on a worker thread (CConversationRun), one at a time. Meanwhile the window answers:
// the fields, the list, Reload and Settings are disabled, so no key or click can start a second
// send or close the report; a status line under the message tells the stage beside a busy
// indicator; Send becomes Cancel, and Esc cancels too; Enter does nothing. Closing the window
// cancels the send first.
#include "app/conversation_run.h"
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
    bool PreTranslateKey(WPARAM virtualKey) override;

    void OnSysCommand(WPARAM id, LPARAM lParam);
    void OnPaint();
    LRESULT OnQueryDragIcon(WPARAM, LPARAM);
    void OnSettings();
    void OnExit();
    void OnEditRecipients();
    void OnSend();
    void OnAbout();
    void OnReload();
    // From the worker, through the window's message queue: a stage began (wParam), the report is
    // ready. lParam numbers the send, so that a send that was stopped is no longer heard.
    void OnSendStage(WPARAM stage, LPARAM send);
    void OnSendDone(WPARAM, LPARAM send);
    void OnAddRecipient();
    void OnMessageChanged();

private:
    bool Sending() const { return m_send.Running(); }

    // True when nothing unsent would be lost, or the user agreed to lose it.
    bool MayDiscardUnsent();

    // What the last accepted Send sent: fields still holding exactly that are not unsent.
    std::string m_sentSubject;
    std::string m_sentMessage;

    CConversationRun m_send;  // last: a send still running is cancelled before the window's parts go
};
