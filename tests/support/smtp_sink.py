#!/usr/bin/python3
"""A real SMTP server for tests: aiosmtpd on 127.0.0.1, storing every message it accepts.

Usage: smtp_sink.py OUTDIR [--port N] [--host ADDRESS] [--login USER PASSWORD] [--starttls CERT KEY]
                    [--refuse ADDRESS]... [--delay helo|mail|data SECONDS]

Listens on 127.0.0.1, or on --host (::1 for IPv6), (port 0 picks a free one), prints "ready PORT" on stdout once it
accepts connections, and for the n-th message accepted writes into OUTDIR:
  n.eml  the message data exactly as received (after the transparency dots are removed)
  n.env  the envelope: "from <address>" then one "rcpt <address>" line per recipient
n.env is renamed into place last, so a reader that sees it sees a complete message.
With --login, aiosmtpd's own AUTH (LOGIN and PLAIN, allowed over plain text) takes that one
user and refuses any other; a login is not required.
With --starttls, STARTTLS is offered with that certificate and key (PEM); it is not required.
Each --refuse address is answered "550 5.1.1 no such user" at RCPT TO.
--delay holds the reply to HELO or EHLO, to MAIL FROM, or to the end of data, for SECONDS: a slow server.
Each connection appends "open" when it is made and "closed" when it ends to OUTDIR/sessions.log.
The server stops on SIGTERM or SIGINT, or when its standard input reaches end of file
(so it never outlives the test that started it).
"""
import asyncio
import os
import ssl
import sys
import logging

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from stop_request import stop_requested


class Sink:
    def __init__(self, outdir, refused, delay):
        self.outdir = outdir
        self.count = 0
        self.refused = refused
        self.delay = delay  # (command, seconds) or None

    async def pause(self, command):
        if self.delay and self.delay[0] == command:
            await asyncio.sleep(self.delay[1])

    def log_session(self, event):
        with open(os.path.join(self.outdir, "sessions.log"), "a") as f:
            f.write(event + "\n")

    async def handle_HELO(self, server, session, envelope, hostname):
        await self.pause("helo")
        session.host_name = hostname
        return "250 " + server.hostname

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        await self.pause("helo")
        session.host_name = hostname
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        await self.pause("mail")
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        await self.pause("data")
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".eml.tmp", base + ".eml")
        lines = ["from " + (envelope.mail_from or "")]
        lines += ["rcpt " + r for r in envelope.rcpt_tos]
        with open(base + ".env.tmp", "wb") as f:
            f.write(("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"))
        os.rename(base + ".env.tmp", base + ".env")
        return "250 Message accepted for delivery"


# aiosmtpd logs a warning about its own attribute when a login succeeds; the tests' output
# stays clean.
logging.getLogger("mail.log").setLevel(logging.ERROR)


class LoggingSMTP(SMTP):
    """aiosmtpd's server, telling the sink when a connection opens and ends."""

    def connection_made(self, transport):
        self.event_handler.log_session("open")
        super().connection_made(transport)

    def connection_lost(self, error):
        self.event_handler.log_session("closed")
        super().connection_lost(error)


def authenticator_for(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)  # a refusal gets aiosmtpd's own 535
    return authenticate


def main():
    args = sys.argv[1:]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    outdir = args[0]
    port = int(args[args.index("--port") + 1]) if "--port" in args else 0
    host = args[args.index("--host") + 1] if "--host" in args else "127.0.0.1"
    refused = {args[i + 1] for i, arg in enumerate(args) if arg == "--refuse"}
    delay = (args[args.index("--delay") + 1], float(args[args.index("--delay") + 2])) if "--delay" in args else None
    login = {}
    if "--login" in args:
        at = args.index("--login")
        login = dict(authenticator=authenticator_for(args[at + 1], args[at + 2]), auth_require_tls=False)
    if "--starttls" in args:
        at = args.index("--starttls")
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args[at + 1], args[at + 2])
        login["tls_context"] = context

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Sink(outdir, refused, delay)
    # A fixed host name spares the name look-up aiosmtpd would make for its greeting.
    server = loop.run_until_complete(loop.create_server(
        lambda: LoggingSMTP(handler, hostname="quillo-sink", loop=loop, **login),
        host=host, port=port))
    stop = stop_requested(loop)

    print("ready", server.sockets[0].getsockname()[1], flush=True)
    loop.run_until_complete(stop)
    server.close()
    loop.run_until_complete(server.wait_closed())
    loop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
