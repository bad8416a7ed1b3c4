#pragma once
// A conversation on the send worker (a Send, the Settings dialog's Test) as its dialog shows it,
// one at a time. While it runs the dialog answers: the controls it names are greyed, the button
// that started it reads "Cancel", a status line tells the stage beside a busy indicator; Esc
// cancels, Enter does nothing. When it is over the controls come back, the focus where it was.
//
// The worker's news reaches the dialog through its message queue, as kStageMessage and
// kDoneMessage; the dialog's handlers of those pass them on to OnStage and OnDone.
#include "app/send_worker.h"
#include "platform/ui/win_types.h"

#include <memory>
#include <string>
#include <vector>

class CDialog;
class wxWindow;

class CConversationRun {
public:
    struct Controls {
        int button = 0;             // starts the conversation; "Cancel" while it runs
        std::string buttonText;     // its text otherwise
        int status = 0;             // the status line
        int busy = 0;               // the busy indicator
        std::vector<int> greyed;    // greyed while it runs
        UINT menuCommand = 0;       // a command of the dialog's menu greyed while it runs (0: none)
    };
    static constexpr UINT kStageMessage = WM_APP + 1;
    static constexpr UINT kDoneMessage = WM_APP + 2;

    CConversationRun(CDialog& dialog, Controls controls);
    // A conversation still running is cancelled and its thread joined.
    ~CConversationRun();
    CConversationRun(const CConversationRun&) = delete;
    CConversationRun& operator=(const CConversationRun&) = delete;

    // From its start to its report.
    bool Running() const { return m_running; }
    // Starts conversation with server named in the status line; the last one's QUIT, if it still
    // runs, is dropped.
    void Start(const std::string& server, CSendWorker::Conversation conversation);
    // Ends the running conversation at once; its report follows.
    void Cancel();
    // Ends a running conversation without a report (the dialog is closing).
    void Stop();
    // While it runs: Esc cancels, and no key reaches the dialog (true).
    bool TakeKey(WPARAM virtualKey);

    void OnStage(WPARAM stage, LPARAM run);
    // The report, once the running conversation is over; null for news of one that was stopped.
    // The dialog shows it, then calls ReportShown (only then is the session closed).
    const SendReport* OnDone(LPARAM run);
    void ReportShown();

private:
    void Show(bool running);

    CDialog& m_dialog;
    Controls m_controls;
    std::unique_ptr<CSendWorker> m_worker;  // the last conversation; its QUIT may still run after the report
    bool m_running = false;
    LPARAM m_number = 0;
    std::string m_server;
    wxWindow* m_focusBefore = nullptr;
};
