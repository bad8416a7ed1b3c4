#include "app/account_session.h"

#include "app/core/account_password.h"
#include "app/password_dlg.h"
#include "app/send_command.h"
#include "platform/ui/wnd.h"
#include "smtp/explain_failure.h"
#include "smtp/smtp_connection.h"

namespace {

// The server's refusal, of a length a box can show: the library keeps only the last line of a
// reply, in printable ASCII.
std::string RefusalLine(std::string line)
{
    if (line.size() < 3 || (line[0] != '4' && line[0] != '5') || line[1] < '0' || line[1] > '9' || line[2] < '0'
        || line[2] > '9')
        return {};
    constexpr std::size_t kMaxShown = 200;
    if (line.size() > kMaxShown)
        line.resize(kMaxShown);
    return line;
}

// A phrase shown as a sentence of its own.
std::string Sentence(std::string phrase)
{
    if (phrase.empty())
        return phrase;
    if (phrase[0] >= 'a' && phrase[0] <= 'z')
        phrase[0] = static_cast<char>(phrase[0] - 'a' + 'A');
    if (phrase.back() != '.')
        phrase += '.';
    return phrase;
}

const char* SecurityName(TransportSecurity security)
{
    switch (security) {
    case TransportSecurity::StartTls: return "STARTTLS";
    case TransportSecurity::Tls: return "TLS";
    default: return "no encryption";
    }
}

}  // namespace

bool ObtainPassword(CWnd* owner, const AccountSettings& settings, const SecretText& typed, SecretText& password)
{
    const AccountOptions& o = settings.options;
    if (o.Login() == NoLogin)
        return true;
    if (!typed.empty()) {
        password = typed;
        return true;
    }
    const std::string user = o.user.value_or("");
    // A keyring that stays locked holds nothing the send can use: the password is asked for.
    if (FindAccountPassword(settings.server, user, password) == SecretResult::Done)
        return true;
    if (!AskForPassword(owner, settings.server, user, password))
        return false;
    RememberPasswordForRun(settings.server, user, password);
    return true;
}

bool OpenAccountSession(CSMTPConnection& connection, const AccountSettings& settings, const SecretText& password)
{
    if (connection.OpenSession(ToSessionOptions(settings, password)))
        return true;
    // A refused password is not offered again: the next send asks for it anew.
    if (connection.LastFailure().stage == SessionStage::Login && connection.LastFailure().replyCode == 535)
        ForgetPasswordForRun(settings.server, settings.options.user.value_or(""));
    return false;
}

std::string FailureLines(const CSMTPConnection& connection)
{
    std::string lines;
    if (std::string refusal = RefusalLine(connection.LastFailure().reply); !refusal.empty())
        lines += "\n" + refusal;
    if (std::string advice = Sentence(ExplainFailure(connection.LastFailure())); !advice.empty())
        lines += "\n" + advice;
    return lines;
}

bool NoServerAnswered(const CSMTPConnection& connection)
{
    // Silence where a greeting was due counts as no answer, whatever it hints at, and so does a
    // server whose name gave no address.
    const SessionFailure& failure = connection.LastFailure();
    const FailureKind kind = failure.Kind();
    return connection.GetLastReply().empty()
           && (kind == FailureKind::Connection || kind == FailureKind::Network || kind == FailureKind::Cancelled
               || failure.cause == FailureCause::TlsExpected);
}

SendReport PerformTest(CSMTPConnection& connection, const AccountSettings& settings, const SecretText& password)
{
    const bool opened = OpenAccountSession(connection, settings, password) && connection.CloseSession();
    if (connection.IsCancelled())
        return {"", "Test", MB_ICONINFORMATION, false};
    const AccountOptions& o = settings.options;
    if (!opened) {
        std::string text = "The test failed." + FailureLines(connection);
        if (NoServerAnswered(connection) && text.find('\n') == std::string::npos)
            text += "\nNo server answered: check its name, the port and your Internet connection.";
        return {text, "Test", MB_ICONEXCLAMATION, false};
    }
    std::string text = "The test passed: " + settings.server + " answered on port " + std::to_string(o.Port())
                       + " with " + SecurityName(o.Security());
    text += o.Login() == NoLogin ? "." : ", and accepted the login of " + o.user.value_or("") + ".";
    return {text, "Test", MB_ICONINFORMATION, true};
}
