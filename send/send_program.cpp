#include "send/send_program.h"

#include "app/core/account_file.h"
#include "app/core/gateway_directory.h"
#include "app/core/gateway_status.h"
#include "app/core/recipient_book.h"
#include "app/core/sms_mail.h"
#include "mime/mail_message.h"
#include "platform/secret_store.h"
#include "send/command_line.h"
#include "send/message_file.h"
#include "send/message_text.h"
#include "send/password_command.h"
#include "send/piped_mail.h"
#include "send/recipient_arguments.h"
#include "send/retired_gateways.h"
#include "send/send_failure.h"
#include "smtp/smtp_connection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <sysexits.h>
#include <unistd.h>

namespace {

constexpr const char* kPasswordCommandVariable = "QUILLO_PASSWORD_COMMAND";
constexpr const char* kPasswordEvalKey = "passwordeval";

int Fail(int status, const std::string& line)
{
    std::fprintf(stderr, "quillo-send: %s\n", line.c_str());
    return status;
}

void Warn(const std::string& line)
{
    std::fprintf(stderr, "quillo-send: warning: %s\n", line.c_str());
}

// A line of the conversation for the terminal: control bytes and 8-bit bytes a server sent are
// shown as \xNN, so they cannot move the cursor or change the terminal's state.
void ShowLine(bool sent, std::string_view line)
{
    std::string shown = sent ? "--> " : "<-- ";
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        }
    }
    std::fprintf(stderr, "%s\n", shown.c_str());
}

// The settings file when -C names none: quillo.cfg in the current folder, as the window started
// from a terminal uses it, else the one of the folder the desktop's menu entry starts the window
// in, $XDG_CONFIG_HOME/quillo (~/.config/quillo). The second is empty where there is no home.
std::pair<std::string, std::string> DefaultSettingsFiles()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    if (configHome != nullptr && configHome[0] == '/')
        folder = configHome;
    else if (home != nullptr && home[0] == '/')
        folder = std::string(home) + "/.config";
    return {kSettingsFileName, folder.empty() ? std::string() : folder + "/quillo/" + kSettingsFileName};
}

// A file of the folder the settings file is in (recipients.txt, gateways.txt), as the window
// started in that folder finds it.
std::string BesideSettings(const std::string& configFile, const char* fileName)
{
    const std::filesystem::path folder = std::filesystem::path(configFile).parent_path();
    return (folder / fileName).string();
}

// Where the account's password may come from, for the end of a line that says it was not found.
std::string PasswordAdvice(const AccountSettings& settings)
{
    const std::string user = settings.options.user.value_or("USER");
    return "store it in the keyring (secret-tool store --label=quillo host " + settings.server + " service smtp user "
           + user + "), or name a command that prints it in passwordeval or " + kPasswordCommandVariable;
}

// The account's password: from the keyring as the window finds it, else from the command of the
// environment or of the settings file.
// A keyring that stays locked is said so where no command stands in for it (status EX_TEMPFAIL:
// it may be unlocked later).
int FindPassword(const AccountSettings& settings, SecretText& password, std::string& problem)
{
    const std::string& user = settings.options.user.value_or("");
    const SecretResult kept = LookupSmtpPassword(settings.server, user, password);
    if (kept == SecretResult::Done)
        return EX_OK;
    std::string command;
    const char* fromEnvironment = std::getenv(kPasswordCommandVariable);
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        command = fromEnvironment;
    else if (!KeptSettingValue(settings, kPasswordEvalKey, command) || command.empty()) {
        if (kept == SecretResult::Locked) {
            problem = "the keyring that holds the password for " + user + " at " + settings.server
                      + " is locked: unlock it, or name a command that prints the password in passwordeval or "
                      + kPasswordCommandVariable;
            return EX_TEMPFAIL;
        }
        problem = "no password for " + user + " at " + settings.server + ": " + PasswordAdvice(settings);
        return EX_CONFIG;
    }
    std::string printed;
    const bool ran = RunPasswordCommand(command, printed, problem);
    password = SecretText::Taking(printed);
    return ran ? EX_OK : EX_CONFIG;
}

class SendRun {
public:
    explicit SendRun(const SendArguments& arguments) : m_arguments(arguments) {}
    int Run();

private:
    int ReadSettings();
    int ReadMessage(SmsMail& content);
    int CheckGateways(const SmsMail& content);
    int Send(const CMailMessage& mail);

    const SendArguments& m_arguments;
    std::string m_settingsFile;
    AccountSettings m_settings;
};

int SendRun::ReadSettings()
{
    std::vector<SettingsProblem> problems;
    bool read = false;
    if (m_arguments.configFile) {
        m_settingsFile = *m_arguments.configFile;
        read = ReadAccountSettingsFile(m_settingsFile, m_settings, problems);
    } else {
        const auto [here, configured] = DefaultSettingsFiles();
        m_settingsFile = here;
        read = ReadAccountSettingsFile(here, m_settings, problems);
        if (!read && errno == ENOENT && !configured.empty()) {
            m_settingsFile = configured;
            read = ReadAccountSettingsFile(configured, m_settings, problems);
            if (!read && errno == ENOENT)
                return Fail(EX_CONFIG, "no settings file: neither " + here + " in the current folder nor " + configured);
        }
    }
    const std::string& file = m_settingsFile;
    if (!read && errno == EFBIG)
        return Fail(EX_CONFIG, "cannot read the settings file: " + DescribeTooLargeSettings(file));
    if (!read) {
        const int error = errno;
        return Fail(EX_CONFIG, "cannot read the settings file " + file + ": "
                                   + (error == ELOOP ? "a link that leaves its folder is not followed" : std::strerror(error)));
    }
    if (!problems.empty())
        return Fail(EX_CONFIG, file + ", line " + std::to_string(problems.front().line) + ": " + problems.front().text);
    if (m_settings.from.empty())
        return Fail(EX_CONFIG, "the settings file " + file + " names no From address");
    if (m_settings.server.empty())
        return Fail(EX_CONFIG, "the settings file " + file + " names no SMTP server");
    std::string problem;
    if (!CheckEnvelopeAddress(m_settings.from, problem))
        return Fail(EX_CONFIG, "the From address of " + file + ": " + problem);
    if (m_settings.options.Login() != NoLogin && m_settings.options.user.value_or("").empty())
        return Fail(EX_CONFIG, "the settings file " + file + " turns the login on (auth) but names no user");
    if (HasKeptSetting(m_settings, kPasswordKey))
        std::fprintf(stderr, "quillo-send: warning: %s has a password line, which is never read: %s\n", file.c_str(),
                     PasswordAdvice(m_settings).c_str());
    return EX_OK;
}

int SendRun::ReadMessage(SmsMail& content)
{
    std::string problem;
    std::string text;
    content.subject = m_arguments.subject.value_or("");
    if (m_arguments.message) {
        text = *m_arguments.message;
    } else {
        std::string input;
        if (!ReadAllInput(STDIN_FILENO, input, problem))
            return Fail(EX_DATAERR, problem);
        if (!m_arguments.readHeader) {
            text = std::move(input);
        } else {
            PipedMail piped;
            if (!ReadPipedMail(input, piped, problem))
                return Fail(EX_DATAERR, "-t: " + problem);
            text = std::move(piped.text);
            if (!m_arguments.subject)
                content.subject = piped.subject.value_or("");
            content.to = std::move(piped.to);
            content.cc = std::move(piped.cc);
            content.bcc = std::move(piped.bcc);
            content.messageId = std::move(piped.messageId).value_or("");
        }
    }
    content.text = WithoutTrailingLineEnds(std::move(text));
    if (!CheckMessage(content.subject, content.text, m_arguments.maxLength, problem))
        return Fail(EX_DATAERR, problem);
    return EX_OK;
}

int SendRun::CheckGateways(const SmsMail& content)
{
    const GatewayDirectory directory =
        LoadGatewayDirectory(ShippedGatewayText(), BesideSettings(m_settingsFile, kUserGatewayFile));
    for (const std::string& problem : directory.problems)
        Warn(problem);
    const GatewayDate today = Today();
    std::vector<std::string> warnings;
    std::string problem;
    for (const auto* list : {&content.to, &content.cc, &content.bcc}) {
        if (!CheckRecipientGateways(*list, directory.entries, today, m_arguments.allowRetired, warnings, problem))
            return Fail(EX_UNAVAILABLE, problem);
    }
    for (const std::string& warning : warnings)
        Warn(warning);
    return EX_OK;
}

int SendRun::Run()
{
    if (int status = ReadSettings(); status != EX_OK)
        return status;
    // Usage errors come before standard input is read, so a mistyped command does not wait for text.
    std::string problem;
    std::vector<RecipientLine> named;
    if (!ResolveRecipientArguments(m_arguments.recipients, BesideSettings(m_settingsFile, kRecipientFileName), named, problem))
        return Fail(EX_USAGE, problem);
    if (named.empty() && !m_arguments.readHeader)
        return Fail(EX_USAGE, "no recipient: name at least one (see --help)");
    if (!CheckRecipients(named, problem))
        return Fail(EX_DATAERR, problem);

    SmsMail content;
    content.from = m_settings.from;
    content.fromName = m_settings.options.fromFullName.value_or("");
    if (int status = ReadMessage(content); status != EX_OK)
        return status;
    content.to.insert(content.to.begin(), named.begin(), named.end());
    if (content.to.empty() && content.cc.empty() && content.bcc.empty())
        return Fail(EX_USAGE, "no recipient: name one, or give the piped mail a To field");
    for (const auto* list : {&content.to, &content.cc, &content.bcc}) {
        if (!CheckRecipients(*list, problem))
            return Fail(EX_DATAERR, problem);
    }
    if (int status = CheckGateways(content); status != EX_OK)
        return status;

    CMailMessage mail;
    ComposeSmsMail(content, mail);
    if (m_arguments.dryRun) {
        const std::string file = RenderMessageFile(mail);
        std::fwrite(file.data(), 1, file.size(), stdout);
        return std::fflush(stdout) == 0 ? EX_OK : Fail(EX_IOERR, "cannot write the message to standard output");
    }
    return Send(mail);
}

int SendRun::Send(const CMailMessage& mail)
{
    SecretText password;
    if (m_settings.options.Login() != NoLogin) {
        std::string problem;
        if (const int status = FindPassword(m_settings, password, problem); status != EX_OK)
            return Fail(status, problem);
    }
    SessionOptions options = ToSessionOptions(m_settings, password);
    password.Clear();  // the session's options hold the one copy
    // EHLO even for a plain account, as msmtp does: with PIPELINING the envelope takes one round
    // trip instead of one per command. A server that does not know EHLO gets HELO.
    options.extendedHello = true;
    const FailureContext context{options.host, true};

    CSMTPConnection connection;
    // --timeout bounds each reply as a whole too, however slowly it trickles.
    connection.SetReplyTimeout(static_cast<DWORD>(m_arguments.timeoutSeconds) * 1000);
    connection.SetWholeReplyTimeout(static_cast<DWORD>(m_arguments.timeoutSeconds) * 1000);
    if (m_arguments.verbose)
        connection.SetTranscript(ShowLine);
    const bool sent = connection.OpenSession(options) && connection.SendMail(mail);
    options.password.Clear();
    if (!sent) {
        const FailureReport report = DescribeFailure(connection.LastFailure(), context);
        return Fail(report.status, report.line);
    }
    // The message is delivered to the server; how the QUIT goes changes nothing.
    connection.CloseSession();
    return EX_OK;
}

}  // namespace

int RunSendProgram(const std::vector<std::string>& arguments)
{
    SendArguments parsed;
    std::string problem;
    if (!ParseSendArguments(arguments, parsed, problem))
        return Fail(EX_USAGE, problem + " (see quillo-send --help)");
    if (parsed.help) {
        std::fputs(SendUsage().c_str(), stdout);
        return EX_OK;
    }
    if (parsed.version) {
        std::printf("quillo-send (Quillo) %s\n", QUILLO_VERSION);
        return EX_OK;
    }
    return SendRun(parsed).Run();
}
