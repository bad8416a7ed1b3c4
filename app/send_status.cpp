/*
 * Maps each conversation stage to its status line text; a stage that gets an empty string leaves
 * the text already shown in place.
 */
#include "app/send_status.h"

std::string SendStatusText(SessionStage stage, const std::string& server)
{
    switch (stage) {
    case SessionStage::Connect: return "Connecting to " + server + "\u2026";
    case SessionStage::TlsHandshake:
    case SessionStage::StartTls: return "Securing the connection\u2026";
    case SessionStage::Login: return "Logging in\u2026";
    case SessionStage::MailFrom:
    case SessionStage::Recipient:
    case SessionStage::Data:
    case SessionStage::EndOfData: return "Sending\u2026";
    case SessionStage::Greeting:
    case SessionStage::Hello:
    case SessionStage::Quit: return {};
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}
