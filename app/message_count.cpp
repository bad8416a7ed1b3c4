/*
 * Sets both counter controls from SummariseSms against kMaxMessageChars and gives them the same
 * warning state, so they always warn together.
 */
#include "app/message_count.h"

#include "app/core/sms_summary.h"
#include "app/resource_ids.h"
#include "platform/ui/warning_text.h"
#include "platform/ui/wnd.h"

void ShowMessageCount(CWnd& count, CWnd& sms, const std::string& message)
{
    const SmsSummary summary = SummariseSms(message, kMaxMessageChars);
    count.SetWindowText(summary.count.c_str());
    sms.SetWindowText(summary.messages.c_str());
    ShowAsWarning(count, summary.warning);
    ShowAsWarning(sms, summary.warning);
}
