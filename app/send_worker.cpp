/*
 * Runs a conversation on its own jthread against the member connection, passes each stage and the
 * finished report out through notify, and waits until ReportShown before closing the session.
 */
#include "app/send_worker.h"

CSendWorker::CSendWorker(Conversation conversation, Notify notify)
    : m_conversation(std::move(conversation)), m_notify(std::move(notify)),
      m_thread([this](std::stop_token stop) { Run(stop); })
{
}

CSendWorker::CSendWorker(SendJob job, Notify notify)
    : CSendWorker([job = std::move(job)](CSMTPConnection& connection) { return PerformSend(connection, job); },
                  std::move(notify))
{
}

CSendWorker::~CSendWorker()
{
    // Cancel unblocks a conversation or QUIT in progress, and request_stop wakes the wait in Run;
    // the jthread member then joins as it is destroyed.
    m_connection.Cancel();
    m_thread.request_stop();
}

void CSendWorker::ReportShown()
{
    {
        std::lock_guard lock(m_mutex);
        m_reportShown = true;
    }
    m_shown.notify_all();
}

void CSendWorker::Run(std::stop_token stop)
{
    m_connection.SetStageListener([this](SessionStage stage) { m_notify(Event::Stage, stage); });
    m_report = m_conversation(m_connection);
    m_conversation = nullptr;
    m_connection.SetStageListener(nullptr);  // the QUIT below is no stage of the send
    m_notify(Event::Done, SessionStage::Quit);

    std::unique_lock lock(m_mutex);
    // The wait returns false when stop is requested before ReportShown.
    if (!m_shown.wait(lock, stop, [this] { return m_reportShown; }))
        return;  // the window went, or a new send began: no QUIT is waited for
    lock.unlock();
    m_connection.CloseSession();
}
