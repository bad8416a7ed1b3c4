// Whole sends against a real aiosmtpd server on loopback (connect, greeting, HELO, MAIL,
// two RCPT, DATA, header, body, end of data, QUIT), beside Python's smtplib doing the
// same in the same run.
// Usage: bench_send [N]   (default 200)
#include "bench/smtp_timing.h"
#include "bench/bench_message.h"

int main(int argc, char** argv)
{
    return quillo::bench::RunAgainstSink(
        argc, argv, "whole sends (HELO, MAIL, 2 x RCPT, DATA, header, body, end of data, QUIT)", "send",
        [](CSMTPConnection& connection, unsigned port) {
            CMailMessage message;
            quillo::bench::FillMessage(message);
            return connection.OpenSession(quillo::test::PlainSession(static_cast<int>(port)))
                   && connection.SendMail(message) && connection.CloseSession();
        });
}
