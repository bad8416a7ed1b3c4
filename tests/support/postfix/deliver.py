#!/usr/bin/python3
"""Postfix's last step in the tests' instance: its pipe transport runs this once per message with
the message on standard input, as

    deliver.py FOLDER user=SASL_USER from=SENDER rcpt=RECIPIENT...

and it stores the message in FOLDER as the tests' other servers do (tests/support/stored_messages.h):
n.eml, the message as the client sent it, and n.env ("from A", one "rcpt A" line each, "user U"
after a login, "secure yes|no"), n.env renamed into place last. Postfix hands the message over
with the Received field it put on top and with LF line ends; n.eml is the message without that
field and with CR LF again, so it holds the client's bytes (but for the line end Postfix adds to
a message that lacks a last one). n.delivered keeps what Postfix gave.
"""
import fcntl
import os
import sys


def split_own_received(text):
    """(Postfix's Received field, the rest): the field is the first one, with its folded lines."""
    if not text.startswith(b"Received: "):
        return b"", text
    end = text.find(b"\n") + 1
    while end and text[end:end + 1] in (b" ", b"\t"):
        end = text.find(b"\n", end) + 1
    return (text, b"") if end == 0 else (text[:end], text[end:])


def main():
    folder, words = sys.argv[1], sys.argv[2:]
    delivered = sys.stdin.buffer.read()
    received, message = split_own_received(delivered)
    values = {"user": "", "from": ""}
    recipients = []
    for word in words:
        key, _, value = word.partition("=")
        if key == "rcpt":
            recipients.append(value)
        else:
            values[key] = value
    lines = ["from " + values["from"]] + ["rcpt " + r for r in recipients]
    if values["user"]:
        lines.append("user " + values["user"])
    lines.append("secure " + ("yes" if b"(using TLS" in received else "no"))

    # Deliveries may run side by side; the lock gives each its own number.
    with open(os.path.join(folder, ".lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        n = 1
        while os.path.exists(os.path.join(folder, "%d.eml" % n)):
            n += 1
        base = os.path.join(folder, str(n))
        with open(base + ".delivered", "wb") as f:
            f.write(delivered)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(message.replace(b"\n", b"\r\n"))
        os.rename(base + ".eml.tmp", base + ".eml")
    with open(base + ".env.tmp", "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"))
    os.rename(base + ".env.tmp", base + ".env")
    return 0


if __name__ == "__main__":
    sys.exit(main())
