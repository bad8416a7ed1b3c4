// The logins after EHLO: PLAIN, LOGIN, CRAM-MD5, and LOGIN with plain-text prompts and answers.
// Every answer is sent as a secret: the transcript masks it, and the password and its base64
// are masked wherever the server might echo them.
#include "smtp/smtp_connection.h"

#include "mime/base64_codec.h"
#include "platform/text_compare.h"
#include "smtp/md5.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The server's challenge: the last reply without its code and the blank after it.
const char* ChallengeOf(const std::string& lastReply)
{
    return lastReply.size() < 4 ? "" : lastReply.c_str() + 4;
}

const char* PlainTextOf(const CBase64Codec& codec)
{
    return reinterpret_cast<const char*>(codec.GetPlainData());
}

// A missing user name or password is sent as an empty one, never as whatever the codec last held.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

std::string Base64Of(std::string_view bytes)
{
    CBase64Codec codec;
    codec.EncodeBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return codec.GetBase64Text();
}

// The base64 of a secret, itself a secret: the codec's copies are cleared before it goes.
SecretText Base64Secret(std::string_view bytes)
{
    CBase64Codec codec;
    codec.EncodeBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    SecretText encoded(std::string_view(codec.GetBase64Text(), codec.GetBase64Length()));
    codec.ReservePlain(0);
    codec.ReserveBase64(0);
    return encoded;
}

}  // namespace

bool CSMTPConnection::Authenticate(AuthMechanism mechanism, const char* userName, const char* password)
{
    switch (mechanism) {
    case CramMd5: return AuthenticateCramMd5(userName, password);
    case Login: return AuthenticateLogin(userName, password);
    case LoginPlain: return AuthenticateLoginPlain(userName, password);
    case AuthPlain: return AuthenticatePlain(userName, password);
    default:
        return StepFails(
            SessionFailure::Of(FailureCause::InvalidArgument, "no such login mechanism", ERROR_INVALID_PARAMETER));
    }
}

bool CSMTPConnection::CancelExchange()
{
    Quietly([this] {
        if (SendCommand("*"))
            ExpectReply(501);
    });
    return false;
}

bool CSMTPConnection::AwaitLoginVerdict()
{
    if (ExpectReply(235))
        return true;
    // A server that asks for more than the client has given gets nothing more.
    return m_replyArrived && m_lastReplyCode == 334 ? CancelExchange() : false;
}

bool CSMTPConnection::AuthenticatePlain(const char* userName, const char* password)
{
    return Publicly(m_fault, [&] {
        const std::string_view user = OrEmpty(userName);
        const std::string_view secret = OrEmpty(password);
        // The payload is authorisation identity (none), user name and password, each after a NUL.
        constexpr std::string_view kNul("\0", 1);
        SecretText payload(kNul);
        for (const std::string_view piece : {user, kNul, secret})
            payload.Append(piece);
        const SecretText encoded = Base64Secret(payload.View());
        RememberSecret(secret);
        RememberSecret(Base64Secret(secret).View());
        RememberSecret(encoded.View());
        SecretText command("AUTH PLAIN ");
        command.Append(encoded.View());
        if (!SendCommand(command.View(), Secret::Yes))
            return false;
        return AwaitLoginVerdict();
    });
}

// The prompts' text is not read: servers word them as they like ("Username:", "User Name\0").
bool CSMTPConnection::AuthenticateLogin(const char* userName, const char* password)
{
    return Publicly(m_fault, [&] {
        const SecretText encoded = Base64Secret(OrEmpty(password));
        RememberSecret(OrEmpty(password));
        RememberSecret(encoded.View());
        if (!SendCommand("AUTH LOGIN") || !ExpectReply(334))
            return false;
        if (!SendCommand(Base64Of(OrEmpty(userName)), Secret::Yes) || !ExpectReply(334))
            return false;
        if (!SendCommand(encoded.View(), Secret::Yes))
            return false;
        return AwaitLoginVerdict();
    });
}

bool CSMTPConnection::AuthenticateLoginPlain(const char* userName, const char* password)
{
    return Publicly(m_fault, [&] {
        RememberSecret(OrEmpty(password));
        if (!SendCommand("AUTH LOGIN PLAIN") || !ExpectReply(334))
            return false;

        // A first prompt other than "Username:" is passed over: the server may ask for the
        // password straight away.
        if (std::strcmp(ChallengeOf(m_lastReply), "Username:") == 0 && !SendCommand(OrEmpty(userName), Secret::Yes))
            return CancelExchange();
        if (!ExpectReply(334))
            return false;

        // Without the password the server is still waiting for one, and would take the next
        // command for it: that is no login.
        if (lstrcmpA(ChallengeOf(m_lastReply), "Password:") != 0) {
            StepFails(WrongReply());
            return CancelExchange();
        }
        if (!SendCommand(OrEmpty(password), Secret::Yes))
            return CancelExchange();
        return ExpectReply(235);
    });
}

bool CSMTPConnection::AuthenticateCramMd5(const char* userName, const char* password)
{
    return Publicly(m_fault, [&] {
        CBase64Codec codec;
        RememberSecret(OrEmpty(password));
        if (!SendCommand("AUTH CRAM-MD5") || !ExpectReply(334))
            return false;

        codec.DecodeString(ChallengeOf(m_lastReply));
        const char* challenge = PlainTextOf(codec);
        const char* key = OrEmpty(password);
        unsigned char digest[kMd5DigestSize];
        HmacMd5(reinterpret_cast<const unsigned char*>(challenge), static_cast<std::int32_t>(std::strlen(challenge)),
                reinterpret_cast<const unsigned char*>(key), static_cast<std::int32_t>(std::strlen(key)), digest);

        std::string response = OrEmpty(userName);
        response += ' ';
        for (unsigned char byte : digest) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            response += hex;
        }
        if (!SendCommand(Base64Of(response), Secret::Yes))
            return false;
        return AwaitLoginVerdict();
    });
}
