// Whole sends over STARTTLS with AUTH PLAIN against npm's smtp-server on loopback (connect,
// greeting, EHLO, STARTTLS, handshake, EHLO, AUTH PLAIN, pipelined envelope, data, QUIT), beside
// Python's smtplib doing the same (starttls(), AUTH PLAIN, sendmail) in the same run; then the
// server replies each path waits for.
// Usage: bench_tls_send [N]   (default 200)
#include "bench/smtp_timing.h"
#include "bench/bench_message.h"
#include "tests/support/node_smtp_server.h"
#include "tests/support/test_certificates.h"

namespace {

constexpr const char* kUser = "bench@example.org";
constexpr const char* kPassword = "bench password";

SessionOptions Account(const char* host, TransportSecurity security, AuthMechanism login)
{
    SessionOptions options;
    options.host = host;
    options.security = security;
    options.login = login;
    options.user = kUser;
    options.password = kPassword;
    return options;
}

// Counts the replies read and the round trips they took: the first reply read after the client
// sent something is a round trip; replies to commands that went out together (pipelined) come
// in the same one.
class CountingConnection : public CSMTPConnection {
public:
    CountingConnection()
    {
        SetTranscript([this](bool sent, std::string_view) { m_sentSinceReply = m_sentSinceReply || sent; });
    }
    bool ExpectReply(std::int32_t expectedCode) override
    {
        ++replies;
        if (m_sentSinceReply || replies == 1)
            ++roundTrips;
        m_sentSinceReply = false;
        return CSMTPConnection::ExpectReply(expectedCode);
    }
    int replies = 0;
    int roundTrips = 0;

private:
    bool m_sentSinceReply = false;
};

void ReportRoundTrips(const char* path, unsigned port, const SessionOptions& base)
{
    CountingConnection connection;
    SessionOptions options = base;
    options.port = static_cast<int>(port);
    CMailMessage message;
    quillo::bench::FillMessage(message);
    int beforeEnvelope = 0;
    connection.SetStageListener([&](SessionStage stage) {
        if (stage == SessionStage::MailFrom)
            beforeEnvelope = connection.roundTrips;
    });
    const bool sent = connection.OpenSession(options) && connection.SendMail(message) && connection.CloseSession();
    std::printf("  %-40s %s: %2d replies in %2d round trips, %d of them from the envelope on\n", path,
                sent ? "sent" : "FAILED", connection.replies, connection.roundTrips,
                connection.roundTrips - beforeEnvelope);
}

}  // namespace

int main(int argc, char** argv)
{
    quillo::test::TestCertificates certificates;
    quillo::test::NodeSmtpServer::Options tls;
    tls.tls = quillo::test::NodeSmtpServer::Tls::StartTls;
    tls.certificate = certificates.Certificate("server");
    tls.key = certificates.Key("server");
    tls.user = kUser;
    tls.password = kPassword;
    quillo::test::NodeSmtpServer server(tls);

    SessionOptions account = Account("localhost", TransportSecurity::StartTls, AuthPlain);
    account.trustFile = certificates.TrustFile();

    const int result = quillo::bench::RunBeside(
        quillo::bench::CountArgument(argc, argv), server.Port(), "whole sends over STARTTLS with AUTH PLAIN",
        "smtp-server", std::string("tls_send ") + certificates.TrustFile() + " " + kUser + " '" + kPassword + "'",
        [&](CSMTPConnection& connection, unsigned port) {
            SessionOptions options = account;
            options.port = static_cast<int>(port);
            CMailMessage message;
            quillo::bench::FillMessage(message);
            return connection.OpenSession(options) && connection.SendMail(message) && connection.CloseSession();
        });

    // Round trips, each path sending the same message (two recipients) and closing with QUIT.
    std::printf("round trips (server replies waited for), a whole send and QUIT:\n");
    ReportRoundTrips("STARTTLS, AUTH PLAIN, PIPELINING", server.Port(), account);
    tls.hidePipelining = true;
    quillo::test::NodeSmtpServer unpipelined(tls);
    ReportRoundTrips("STARTTLS, AUTH PLAIN, no PIPELINING", unpipelined.Port(), account);
    quillo::test::NodeSmtpServer::Options plain;
    plain.user = kUser;
    plain.password = kPassword;
    quillo::test::NodeSmtpServer plainServer(plain);
    ReportRoundTrips("plain EHLO, AUTH CRAM-MD5, PIPELINING", plainServer.Port(),
                     Account("127.0.0.1", TransportSecurity::None, CramMd5));
    ReportRoundTrips("plain HELO (the Send command of old)", plainServer.Port(),
                     Account("127.0.0.1", TransportSecurity::None, NoLogin));
    return result;
}
