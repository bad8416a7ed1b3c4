/*
 * Runs one CSendWorker conversation at a time for a dialog. Start numbers each run and has the
 * worker post stage and done messages tagged with that number. OnStage and OnDone act only on news
 * of the current run while it is running. Show switches the dialog's controls between running and
 * idle, remembering the focus and restoring it.
 */
#include "app/conversation_run.h"

#include "app/send_status.h"
#include "platform/ui/dialog.h"

CConversationRun::CConversationRun(CDialog& dialog, Controls controls)
    : m_dialog(dialog), m_controls(std::move(controls))
{
}

CConversationRun::~CConversationRun() = default;

void CConversationRun::Start(const std::string& server, CSendWorker::Conversation conversation)
{
    // The previous worker is dropped and the counter moved, so a message an earlier worker already
    // posted carries an old number and is ignored.
    m_worker.reset();
    const LPARAM number = ++m_number;
    m_server = server;
    Show(true);
    // Called on the worker's thread: the dialog hears of it through its message queue.
    m_worker = std::make_unique<CSendWorker>(std::move(conversation),
                                             [this, number](CSendWorker::Event event, SessionStage stage) {
                                                 if (event == CSendWorker::Event::Stage)
                                                     m_dialog.PostMessage(kStageMessage, static_cast<WPARAM>(stage), number);
                                                 else
                                                     m_dialog.PostMessage(kDoneMessage, 0, number);
                                             });
}

void CConversationRun::Cancel()
{
    if (m_running)
        m_worker->Cancel();
}

void CConversationRun::Stop()
{
    if (!m_running)
        return;
    // m_running becomes false, so a done message already queued for this run gets null from
    // OnDone.
    m_worker.reset();  // cancelled and joined at once
    Show(false);
}

bool CConversationRun::TakeKey(WPARAM virtualKey)
{
    if (!m_running)
        return false;
    // Enter must neither close the dialog nor press the button with the focus, which is Cancel
    // now; a key typed while waiting is no answer to anything yet.
    if (virtualKey == VK_ESCAPE)
        m_worker->Cancel();
    return true;
}

void CConversationRun::OnStage(WPARAM stage, LPARAM run)
{
    if (!m_running || run != m_number)
        return;
    const std::string status = SendStatusText(static_cast<SessionStage>(stage), m_server);
    if (!status.empty())
        m_dialog.SetDlgItemText(m_controls.status, status.c_str());
}

const SendReport* CConversationRun::OnDone(LPARAM run)
{
    if (!m_running || run != m_number)
        return nullptr;
    Show(false);
    // The report lives in the worker, which stays until the next Start or this object's
    // destruction; Stop does nothing once the run is over.
    return &m_worker->Report();
}

void CConversationRun::ReportShown()
{
    if (m_worker)
        m_worker->ReportShown();  // now its QUIT
}

void CConversationRun::Show(bool running)
{
    m_running = running;
    if (running)
        m_focusBefore = m_dialog.GetFocusedDlgItem();
    for (int id : m_controls.greyed)
        m_dialog.EnableDlgItem(id, !running);
    if (m_controls.menuCommand != 0)
        m_dialog.EnableMenuCommand(m_controls.menuCommand, !running);
    m_dialog.SetDlgItemText(m_controls.button, running ? "Cancel" : m_controls.buttonText.c_str());
    m_dialog.SetDlgItemText(m_controls.status, "");
    m_dialog.ShowBusy(m_controls.busy, running);
    // The controls are enabled above before the focus returns, since it may go back to one of
    // them.
    if (!running && m_focusBefore) {
        m_dialog.GotoDlgCtrl(m_focusBefore);
        m_focusBefore = nullptr;
    }
}
