// One whole send per process: connect, greeting, HELO, MAIL, RCPT for the recipient and the blind
// copy, DATA, header, body, end of data, QUIT, then exit. The report (bench/report.py) starts it
// once per run, taking turns with curl sending the same addresses and text as a process of its own,
// so both sides pay for a process start.
// Usage: bench_send_process PORT FROM TO SUBJECT TEXT   (exit status 0 when the server accepted it;
// FROM also gets the blind copy, as in the Send command)
#include "bench/bench_message.h"
#include "smtp/smtp_connection.h"
#include "tests/smtp/plain_session.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: bench_send_process PORT FROM TO SUBJECT TEXT\n");
        return 2;
    }
    CMailMessage message;
    quillo::bench::FillMessage(message, argv[2], argv[3], argv[4], argv[5]);
    CSMTPConnection connection;
    const bool sent = connection.OpenSession(quillo::test::PlainSession(std::atoi(argv[1]))) &&
                      connection.SendMail(message) && connection.CloseSession();
    if (!sent)
        std::fprintf(stderr, "send failed: error %u, reply \"%s\"\n", GetLastError(), connection.GetLastReply().c_str());
    return sent ? 0 : 1;
}
