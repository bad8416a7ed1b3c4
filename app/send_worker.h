#pragma once
// A Send's conversation, or the Settings dialog's Test, on a thread of its own, so that the window
// keeps answering while the blocking library waits for the network. The window's thread prepares
// the job (everything that asks the user comes first), starts the worker and hears of it through
// notify, which the worker calls on its own thread (the window posts itself a message there):
// once per stage as it begins, then once when the report is ready. The window shows the report
// and calls ReportShown; only then does the worker close the session (QUIT), so the report comes
// first.
#include "app/send_command.h"
#include "smtp/smtp_connection.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CSendWorker {
public:
    enum class Event { Stage, Done };
    using Notify = std::function<void(Event event, SessionStage stage)>;
    // What the worker runs on the connection; it is dropped (and the password it holds with it)
    // as soon as it has returned its report.
    using Conversation = std::function<SendReport(CSMTPConnection& connection)>;

    CSendWorker(Conversation conversation, Notify notify);
    // A Send: PerformSend with job.
    CSendWorker(SendJob job, Notify notify);
    // Cancels whatever still runs (a conversation, a QUIT) and waits for the thread: at once.
    ~CSendWorker();
    CSendWorker(const CSendWorker&) = delete;
    CSendWorker& operator=(const CSendWorker&) = delete;

    // From any thread: ends the conversation at once (the socket is shut down, which wakes any
    // wait, TLS included). Done follows with the cancel's report, unless the outcome was already
    // settled.
    void Cancel() { m_connection.Cancel(); }
    // The report; to be read once Done has been notified.
    const SendReport& Report() const { return m_report; }
    // The report has been shown: the session may now be closed.
    void ReportShown();

private:
    void Run(std::stop_token stop);

    Conversation m_conversation;
    Notify m_notify;
    CSMTPConnection m_connection;
    SendReport m_report;
    std::mutex m_mutex;
    std::condition_variable_any m_shown;
    bool m_reportShown = false;
    std::jthread m_thread;  // last: it is joined before the members it uses go
};
