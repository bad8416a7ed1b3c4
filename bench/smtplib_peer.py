#!/usr/bin/python3
"""The peer of the SMTP benchmarks: Python's smtplib doing the same work on loopback.

Usage: smtplib_peer.py PORT N conversation|send
       smtplib_peer.py PORT N tls_send CAFILE USER PASSWORD
Prints the milliseconds of each of N runs, one a line, each timed from connect to the reply
to QUIT. tls_send connects to localhost, secures the connection with STARTTLS (trusting CAFILE),
logs in with AUTH PLAIN and sends the message.
"""
import smtplib
import ssl
import sys
import time

port, count, mode = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
body = (b"From: me@example.org\r\nTo: 5551234@sms.example.net\r\nSubject: Benchmark\r\n"
        b"X-Mailer: peer\r\n\r\nRunning late, see you at the station at 6.\r\n")
recipients = ["5551234@sms.example.net", "me@example.org"]
context = None
if mode == "tls_send":
    cafile, user, password = sys.argv[4:7]
    context = ssl.create_default_context(cafile=cafile)
times = []
for _ in range(count):
    start = time.perf_counter()
    if mode == "tls_send":
        client = smtplib.SMTP("localhost", port, local_hostname="bench")
        client.starttls(context=context)
        client.ehlo("bench")
        # login() would pick CRAM-MD5 first; the same mechanism as ours is PLAIN.
        client.user, client.password = user, password
        client.auth("PLAIN", client.auth_plain)
        client.sendmail("me@example.org", recipients, body)
    else:
        client = smtplib.SMTP("127.0.0.1", port, local_hostname="bench")
        client.helo("bench")
        if mode == "send":
            client.sendmail("me@example.org", recipients, body)
    client.quit()
    times.append((time.perf_counter() - start) * 1000.0)
print("\n".join("%.4f" % t for t in times))
