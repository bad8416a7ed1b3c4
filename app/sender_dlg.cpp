/*
 * Drives the main window: it composes the SMS, keeps the counter line current and runs a Send off
 * the window's thread through m_send. A Send goes from OnSend (the gateway question, then
 * PrepareSend) to m_send.Start. The stage and done messages posted back arrive at OnSendStage and
 * OnSendDone, which shows the report, records what was sent and lets the session close.
 * m_sentSubject and m_sentMessage hold the last text the server accepted, so Close and Exit ask
 * before discarding only text that has not gone out. The Settings, Reload and Add recipient
 * commands are ignored while Sending().
 */
#include "app/sender_dlg.h"

#include "app/about_box.h"
#include "app/add_recipient_dlg.h"
#include "app/gateway_question.h"
#include "app/message_count.h"
#include "app/recipient_file.h"
#include "app/resource_ids.h"
#include "app/send_command.h"
#include "app/settings_dlg.h"
#include "app/settings_file.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"

CSenderDlg::CSenderDlg()
    : CDialog(IDD_SENDER_DIALOG), m_icon(LoadIconResource(IDR_MAINFRAME)),
      m_send(*this, {IDC_SEND, "Send", IDC_SEND_STATUS, IDC_SEND_BUSY,
                     {IDC_SUBJECT, IDC_MESSAGE, IDC_RECIPIENTS, IDC_RELOAD, IDC_ADD_RECIPIENT}, ID_CONFIGURE_SETTINGS})
{
}

CSenderDlg::~CSenderDlg() = default;

const MessageMap* CSenderDlg::ClassMessageMap()
{
    static const MessageMapEntry entries[] = {
        OnMessage<&CSenderDlg::OnSysCommand>(WM_SYSCOMMAND),
        OnMessage<&CSenderDlg::OnPaint>(WM_PAINT),
        OnMessage<&CSenderDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
        OnCommand<&CSenderDlg::OnSettings>(ID_CONFIGURE_SETTINGS),
        OnCommand<&CSenderDlg::OnExit>(ID_PROGRAM_EXIT),
        OnCommand<&CSenderDlg::OnEditRecipients>(ID_EDIT_RECIPIENTS),
        OnCommand<&CSenderDlg::OnSend>(IDC_SEND),
        OnCommand<&CSenderDlg::OnAbout>(ID_HELP_ABOUT),
        OnCommand<&CSenderDlg::OnReload>(IDC_RELOAD),
        OnCommand<&CSenderDlg::OnAddRecipient>(IDC_ADD_RECIPIENT),
        OnNotify<&CSenderDlg::OnMessageChanged>(EN_CHANGE, IDC_MESSAGE),
        OnMessage<&CSenderDlg::OnSendStage>(CConversationRun::kStageMessage),
        OnMessage<&CSenderDlg::OnSendDone>(CConversationRun::kDoneMessage),
    };
    // Messages not listed here fall through to CDialog's map.
    static const MessageMap map{&CDialog::ClassMessageMap, entries};
    return &map;
}

void CSenderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RECIPIENTS, m_recipientBox);
    DDX_Text(pDX, IDC_MESSAGE, m_message);
    // The field is limited to the same kMaxMessageChars that the counter line measures against.
    DDV_MaxChars(pDX, m_message, kMaxMessageChars);
    DDX_Text(pDX, IDC_SUBJECT, m_subject);
    DDX_Control(pDX, IDC_MESSAGE_COUNT, m_messageCount);
    DDX_Control(pDX, IDC_SMS_COUNT, m_smsCount);
}

bool CSenderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The About item is appended only when its string resource is present.
    if (CMenu* systemMenu = GetSystemMenu(false)) {
        std::string about = LoadStringResource(IDS_ABOUTBOX);
        if (!about.empty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
        }
    }
    // Sets both the big icon and the small one.
    SetIcon(m_icon, true);
    SetIcon(m_icon, false);
    // Fills the counter line for the empty field before any EN_CHANGE arrives.
    OnMessageChanged();

    LoadRecipients(m_recipientBox, this);
    AccountSettings settings;
    // The settings are taken, and passed to WarnOfPasswordLine, only when ReadSettingsFile
    // succeeds.
    if (ReadSettingsFile(this, settings)) {
        UseSettings(settings);
        WarnOfPasswordLine(this, settings);
    }
    return true;  // the focus goes to the first tab stop, the Subject field
}

void CSenderDlg::OnSysCommand(WPARAM id, LPARAM lParam)
{
    // The low four bits of a system command id belong to the system, so they are masked off before
    // comparing.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        OnAbout();
        return;
    }
    if ((id & 0xFFF0) == SC_CLOSE)
        m_send.Stop();  // closing the window cancels the send first
    // Every other system command, SC_CLOSE included, gets the default handling.
    CDialog::DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

void CSenderDlg::OnPaint()
{
    // The desktop draws a minimised window's icon itself (the window's icons are set above) and
    // never asks the program to paint one, so there is nothing of the program's own to draw.
}

LRESULT CSenderDlg::OnQueryDragIcon(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(m_icon);
}

void CSenderDlg::OnSettings()
{
    // The command is ignored while a send runs.
    if (Sending())
        return;
    CSettingsDlg settings;
    settings.DoModal();
}

void CSenderDlg::OnExit()
{
    OnOK();
}

// Close and Exit. (Enter, which also comes here, does nothing while a send runs.)
void CSenderDlg::OnOK()
{
    // Stop comes before any question is asked.
    m_send.Stop();
    // When UpdateData fails, the window stays open.
    if (UpdateData(true) && MayDiscardUnsent())
        EndDialog(IDOK);
}

// The window's Close (Esc cancels a send instead: PreTranslateKey).
void CSenderDlg::OnCancel()
{
    // Unlike OnOK, no UpdateData is done, because MayDiscardUnsent reads the fields itself.
    m_send.Stop();
    if (MayDiscardUnsent())
        EndDialog(IDCANCEL);
}

bool CSenderDlg::PreTranslateKey(WPARAM virtualKey)
{
    // m_send decides which keys it takes; true means the key was taken.
    return m_send.TakeKey(virtualKey);
}

bool CSenderDlg::MayDiscardUnsent()
{
    // Reads the live field texts, not m_subject and m_message, which OnCancel never refreshes.
    const std::string subject = GetDlgItemText(IDC_SUBJECT);
    const std::string message = GetDlgItemText(IDC_MESSAGE);
    // For example, after "Hi" was sent, an unchanged "Hi" closes silently, while "Hi!" asks first.
    if ((subject.empty() && message.empty()) || (subject == m_sentSubject && message == m_sentMessage))
        return true;
    // No is the default: Enter, which closed the window with the text, keeps it here.
    if (MessageBox("Discard the unsent message?", nullptr, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        return true;
    // Focus returns to the message, or to the subject when the message is empty.
    GotoDlgCtrl(GetDlgItem(message.empty() ? IDC_SUBJECT : IDC_MESSAGE));
    return false;
}

void CSenderDlg::OnEditRecipients()
{
    EditRecipients(this);
}

void CSenderDlg::OnSend()
{
    // While a send runs, the Send button acts as Cancel.
    if (Sending()) {  // the button is Cancel now
        m_send.Cancel();
        return;
    }
    // Fills m_subject and m_message from the fields for the job.
    UpdateData(true);
    // Everything that may ask the user (the gateway question, then PrepareSend's boxes and
    // password prompt) runs here, on the window's thread, before the worker starts.
    if (!MaySendToGateway(*this, m_recipientBox))
        return;
    SendJob job;
    if (!PrepareSend(*this, m_recipientBox, m_subject, m_message, {}, job))
        return;
    // The server is copied out before job is moved into the conversation.
    const std::string server = job.account.server;
    m_send.Start(server, [job = std::move(job)](CSMTPConnection& connection) { return PerformSend(connection, job); });
}

void CSenderDlg::OnSendStage(WPARAM stage, LPARAM send)
{
    m_send.OnStage(stage, send);
}

void CSenderDlg::OnSendDone(WPARAM, LPARAM send)
{
    const SendReport* report = m_send.OnDone(send);
    // A null report means there is nothing to show for this message.
    if (report == nullptr)
        return;
    ShowSendReport(*this, *report);
    // Only accepted text is recorded, so MayDiscardUnsent lets exactly that text go without
    // asking.
    if (report->sent) {
        m_sentSubject = m_subject;
        m_sentMessage = m_message;
    }
    // Called after the box has been dismissed, so the session's QUIT follows the report.
    m_send.ReportShown();
}

void CSenderDlg::OnAbout()
{
    ShowAboutBox();
}

void CSenderDlg::OnReload()
{
    // Ignored while a send runs.
    if (Sending())
        return;
    ReloadRecipients(m_recipientBox, this);
}

void CSenderDlg::OnAddRecipient()
{
    // Ignored while a send runs.
    if (Sending())
        return;
    AddRecipient(*this, m_recipientBox);
}

void CSenderDlg::OnMessageChanged()
{
    // Uses the field's current text, since m_message changes only on UpdateData.
    ShowMessageCount(m_messageCount, m_smsCount, GetDlgItemText(IDC_MESSAGE));
}
