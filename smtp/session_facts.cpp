// What a session tells its caller besides results: the stage it enters, the failure and the
// thread's last error it makes of it, and the transcript of what went over the wire, with every
// secret masked.
#include "smtp/smtp_connection.h"

#include <algorithm>

void CSMTPConnection::EnterStage(SessionStage stage)
{
    m_stage = stage;
    m_replyArrived = false;
    if (m_stageListener)
        m_stageListener(stage);
}

void CSMTPConnection::Fail() { Fail(m_fault); }

void CSMTPConnection::Fail(SessionFailure failure)
{
    failure.stage = m_stage;
    failure.port = m_port;
    failure.detail = Redact(failure.detail);
    m_failure = std::move(failure);
    m_failed = true;
}

bool CSMTPConnection::StepFails(SessionFailure failure)
{
    if (!m_reading.quiet)
        m_fault = std::move(failure);
    return false;
}

// The one place where the library sets the thread's last error: a public call that fails tells
// it from its failure value.
void CSMTPConnection::Publish(const SessionFailure& failure)
{
    if (const std::optional<DWORD> error = failure.LastError())
        SetLastError(*error);
}

void CSMTPConnection::ReportLines(bool sent, std::string_view text)
{
    if (!m_transcript)
        return;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        m_transcript(sent, Redact(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    }
}

std::string CSMTPConnection::Redact(std::string_view text) const
{
    // The text is copied around the secrets, never with them; where secrets overlap, the
    // longest that starts first is masked whole.
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view rest = text.substr(at);
        const auto secret = std::find_if(m_secrets.begin(), m_secrets.end(),
                                         [&](const SecretText& held) { return rest.starts_with(held.View()); });
        if (secret == m_secrets.end()) {
            out += text[at++];
        } else {
            out += kMask;
            at += secret->size();
        }
    }
    return out;
}

void CSMTPConnection::RememberSecret(std::string_view secret)
{
    // However short, a password is masked: a server that echoes it would otherwise show it.
    if (secret.empty() || std::find(m_secrets.begin(), m_secrets.end(), secret) != m_secrets.end())
        return;
    // Longest first, so that a secret inside another is not masked apart from it.
    const auto at = std::find_if(m_secrets.begin(), m_secrets.end(),
                                 [&](const SecretText& held) { return held.size() < secret.size(); });
    m_secrets.emplace(at, secret);
}

void CSMTPConnection::ForgetSecrets()
{
    m_secrets.clear();  // each is wiped as it goes
}
