// One whole send over STARTTLS with AUTH PLAIN per process: connect, greeting, EHLO, STARTTLS,
// handshake, EHLO, AUTH PLAIN, envelope, data, QUIT, then exit. The report (bench/report.py) takes
// turns with curl (--ssl-reqd, --user, AUTH=PLAIN) sending the same message to the same server.
// Usage: bench_tls_send_process PORT TRUSTFILE USER PASSWORD FROM TO SUBJECT TEXT
//        (exit status 0 when the server accepted it; FROM also gets the blind copy)
#include "bench/bench_message.h"
#include "smtp/explain_failure.h"
#include "smtp/smtp_connection.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: bench_tls_send_process PORT TRUSTFILE USER PASSWORD FROM TO SUBJECT TEXT\n");
        return 2;
    }
    SessionOptions options;
    options.host = "localhost";
    options.port = std::atoi(argv[1]);
    options.security = TransportSecurity::StartTls;
    options.trustFile = argv[2];
    options.login = AuthPlain;
    options.user = argv[3];
    options.password = argv[4];
    CMailMessage message;
    quillo::bench::FillMessage(message, argv[5], argv[6], argv[7], argv[8]);
    CSMTPConnection connection;
    const bool sent = connection.OpenSession(options) && connection.SendMail(message) && connection.CloseSession();
    if (!sent)
        std::fprintf(stderr, "send failed: error %u, %s\n", GetLastError(), ExplainFailure(connection.LastFailure()).c_str());
    return sent ? 0 : 1;
}
