#pragma once
// The line under the Message field: "23 / 80" and the SMS the text makes, in the warning colour
// when it will not fit one SMS or passes the limit.
#include <string>

class CWnd;

void ShowMessageCount(CWnd& count, CWnd& sms, const std::string& message);
