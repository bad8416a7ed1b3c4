#!/usr/bin/python3
"""Debian's Postfix as a test server: an instance of its own, with its configuration, queue, logins,
certificate, log and delivered messages in one folder, never the machine's /etc/postfix.

Usage: postfix_fixture.py FOLDER [--user USER PASSWORD] [--no-chunking] [--refuse ADDRESS]...
                           [--refuse-word WORD]

It must run in a network namespace of the test's own (tests/support/run_in_netns.sh), where the
usual ports are free, and refuses to start elsewhere. It listens on localhost (127.0.0.1, and ::1
where the namespace has IPv6):
  25   no login;
  587  submission: STARTTLS before anything else, then AUTH (PLAIN or LOGIN) before MAIL;
  465  submissions: TLS from the start, then AUTH before MAIL;
with PIPELINING and CHUNKING (--no-chunking takes CHUNKING out of the EHLO reply), accepting every
address and delivering every message into FOLDER/mail as the tests' other servers store them
(tests/support/stored_messages.h): n.eml, the message as the client sent it, and n.env, its
envelope (see deliver.py), whose recipients come in Postfix's order (by domain), not the RCPTs'.
The logins come from a sasldb the fixture makes (saslpasswd2) with the one --user (default
bench@example.org, bench-password). The certificate is made by tests/support/make_test_certs.sh
into FOLDER/certs; clients trust FOLDER/certs/ca.pem. Postfix logs to FOLDER/maillog.
Each --refuse address is answered "550 5.1.1 no such user" at RCPT; a message whose body holds
the --refuse-word (letters, digits, "-" and "_") is refused at its end with 550.

It prints "ready 25 587 465" once every port takes connections, and stops Postfix and every process
of the instance when its standard input ends, on SIGTERM or SIGINT. Python code imports it and uses
Postfix(folder, ...) as a context manager instead.
"""
import asyncio
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.dirname(HERE)
sys.path.insert(0, SUPPORT)
from stop_request import stop_requested  # noqa: E402

MAKE_CERTS = os.path.join(SUPPORT, "make_test_certs.sh")
POSTFIX, SASLPASSWD2 = "/usr/sbin/postfix", "/usr/sbin/saslpasswd2"
PORTS = (25, 587, 465)
DEFAULT_USER, DEFAULT_PASSWORD = "bench@example.org", "bench-password"

MAIN_CF = """\
compatibility_level = 3.6
queue_directory = {folder}/queue
data_directory = {folder}/data
mail_owner = postfix
setgid_group = postdrop
maillog_file = {folder}/maillog
maillog_file_prefixes = {folder}
myhostname = mail.quillo.test
mydomain = quillo.test
myorigin = $myhostname
inet_interfaces = {interfaces}
inet_protocols = {protocols}
mynetworks = 127.0.0.0/8 {ipv6_network}
# Every address is accepted (the clients are all on loopback, in mynetworks) and goes to the
# capture transport, none to a mailbox or a relay.
mydestination =
local_recipient_maps =
smtpd_relay_restrictions = permit_mynetworks, permit_sasl_authenticated, reject_unauth_destination
smtpd_recipient_restrictions = check_recipient_access texthash:{folder}/config/refused
body_checks = regexp:{folder}/config/body_checks
default_transport = capture:all
local_transport = capture:all
relay_transport = capture:all
virtual_transport = capture:all
# All of a message's recipients in one delivery, one delivery at a time.
capture_destination_recipient_limit = 10000
capture_destination_concurrency_limit = 1
# The message as the client wrote it: no fields added or rewritten.
local_header_rewrite_clients =
always_add_missing_headers = no
biff = no
smtpd_tls_cert_file = {folder}/certs/server.pem
smtpd_tls_key_file = {folder}/certs/server.key
smtpd_tls_security_level = may
smtpd_tls_received_header = yes
smtpd_sasl_type = cyrus
smtpd_sasl_path = smtpd
# Debian's Postfix reads smtpd.conf from $config_directory/sasl whatever this says.
cyrus_sasl_config_path = {folder}/config/sasl
smtpd_sasl_authenticated_header = no
smtpd_discard_ehlo_keywords = {discard}
smtpd_banner = $myhostname ESMTP
"""

SUBMISSION = """\
  -o smtpd_sasl_auth_enable=yes
  -o smtpd_client_restrictions=permit_sasl_authenticated,reject
"""

MASTER_CF = """\
smtp      inet  n       -       n       -       -       smtpd
submission inet n       -       n       -       -       smtpd
  -o syslog_name=postfix/submission
  -o smtpd_tls_security_level=encrypt
  -o smtpd_tls_auth_only=yes
{submission}submissions inet n     -       n       -       -       smtpd
  -o syslog_name=postfix/submissions
  -o smtpd_tls_wrappermode=yes
{submission}pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
proxywrite unix -       -       n       -       1       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
capture   unix  -       n       n       -       -       pipe
  flags= null_sender= user=nobody argv=/usr/bin/python3 {folder}/deliver.py {folder}/mail user=${{sasl_username}} from=${{sender}} rcpt=${{recipient}}
"""

# The queue's folders with the owners and modes Postfix's own installation gives them; made here,
# with a quick-start mark, because Postfix's checks at start take seconds.
QUEUE_FOLDERS = dict({name: ("postfix", "root", 0o700) for name in (
    "active", "bounce", "corrupt", "defer", "deferred", "flush", "hold", "incoming", "private", "saved", "trace")},
    maildrop=("postfix", "postdrop", 0o730), public=("postfix", "postdrop", 0o710), pid=("root", "root", 0o755))

SMTPD_CONF = """\
pwcheck_method: auxprop
auxprop_plugin: sasldb
sasldb_path: {folder}/config/sasl/sasldb2
mech_list: PLAIN LOGIN
"""


def in_own_network_namespace():
    """Whether this network has no interface but loopback, as run_in_netns.sh makes it."""
    return [name for _, name in socket.if_nameindex()] == ["lo"]


def has_ipv6():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


def greets(port, trust_file, timeout):
    """Whether the server on port sends its greeting (over TLS on 465) within timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as plain:
                connection = plain
                if port == 465:
                    connection = ssl.create_default_context(cafile=trust_file).wrap_socket(
                        plain, server_hostname="localhost")
                if connection.recv(512).startswith(b"220 "):
                    connection.sendall(b"QUIT\r\n")
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


class Postfix:
    """One instance in folder, started by start() (or with), stopped by stop()."""

    def __init__(self, folder, user=DEFAULT_USER, password=DEFAULT_PASSWORD, chunking=True, refused=(),
                 refused_word=None):
        self.folder = os.path.abspath(folder)
        self.config = os.path.join(self.folder, "config")
        self.mail = os.path.join(self.folder, "mail")
        self.trust_file = os.path.join(self.folder, "certs", "ca.pem")
        self.user, self.password, self.chunking = user, password, chunking
        if refused_word is not None and not re.fullmatch(r"[A-Za-z0-9_-]+", refused_word):
            raise RuntimeError("the word that refuses a message is letters, digits, - and _ only")
        self.refused, self.refused_word = list(refused), refused_word
        self.started = False

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    def postfix(self, *args):
        result = subprocess.run([POSTFIX, "-c", self.config, *args], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("postfix %s failed: %s%s%s" % (" ".join(args), result.stdout, result.stderr, self.log()))

    def write(self, name, text, mode=0o644):
        with open(name, "w") as f:
            f.write(text)
        os.chmod(name, mode)
        # Postfix waits until a file it reads is a second old, in case it is being changed still.
        past = time.time() - 10
        os.utime(name, (past, past))

    def configure(self):
        f = self.folder
        # The daemons, which run as postfix and nobody, reach their files under it.
        os.makedirs(f, exist_ok=True)
        os.chmod(f, 0o755)
        parent = os.path.dirname(f)
        while parent != "/":
            if not os.stat(parent).st_mode & 0o001:
                raise RuntimeError("%s must let other users through (chmod o+x) for Postfix's daemons" % parent)
            parent = os.path.dirname(parent)
        for sub in ("config/sasl", "mail", "data"):
            os.makedirs(os.path.join(f, sub), exist_ok=True)
        shutil.chown(os.path.join(f, "data"), "postfix", "postfix")
        for name, (owner, group, mode) in QUEUE_FOLDERS.items():
            path = os.path.join(f, "queue", name)
            os.makedirs(path, exist_ok=True)
            shutil.chown(path, owner, group)
            os.chmod(path, mode)
        open(os.path.join(f, "queue", "quick-start"), "w").close()
        if subprocess.run(["bash", MAKE_CERTS, os.path.join(f, "certs")], capture_output=True).returncode != 0:
            raise RuntimeError("the test certificates could not be made (openssl)")
        ipv6 = has_ipv6()
        self.write(os.path.join(self.config, "main.cf"), MAIN_CF.format(
            folder=f, interfaces="127.0.0.1, [::1]" if ipv6 else "127.0.0.1",
            protocols="all" if ipv6 else "ipv4", ipv6_network="[::1]/128" if ipv6 else "",
            discard="" if self.chunking else "chunking"))
        self.write(os.path.join(self.config, "master.cf"), MASTER_CF.format(folder=f, submission=SUBMISSION))
        self.write(os.path.join(self.config, "sasl", "smtpd.conf"), SMTPD_CONF.format(folder=f))
        self.write(os.path.join(self.config, "refused"),
                   "".join("%s 550 5.1.1 no such user\n" % address for address in self.refused))
        self.write(os.path.join(self.config, "body_checks"),
                   "/%s/ REJECT refused by the test\n" % self.refused_word if self.refused_word else "")
        shutil.copy(os.path.join(HERE, "deliver.py"), os.path.join(f, "deliver.py"))
        os.chmod(os.path.join(f, "deliver.py"), 0o755)
        shutil.chown(self.mail, "nobody", "nogroup")
        self.add_login()

    def add_login(self):
        # A user name with a domain is kept under that realm, as Cyrus looks it up.
        name, _, realm = self.user.rpartition("@") if "@" in self.user else (self.user, "", "mail.quillo.test")
        db = os.path.join(self.config, "sasl", "sasldb2")
        result = subprocess.run([SASLPASSWD2, "-f", db, "-p", "-c", "-u", realm, name],
                                input=self.password + "\n", capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("saslpasswd2 failed: " + result.stderr)
        shutil.chown(db, "root", "postfix")
        os.chmod(db, 0o640)

    def start(self):
        if not in_own_network_namespace():
            raise RuntimeError("Postfix runs only in a network namespace of the test's own "
                               "(tests/support/run_in_netns.sh)")
        if not (os.path.exists(POSTFIX) and os.path.exists(SASLPASSWD2)):
            raise RuntimeError("Postfix is not installed (postfix, sasl2-bin: scripts/install-deps.sh)")
        self.configure()
        self.started = True
        self.postfix("start")
        for port in PORTS:
            if not greets(port, self.trust_file, 20):
                raise RuntimeError("Postfix does not greet on port %d:\n%s" % (port, self.log()))

    def log(self):
        try:
            with open(os.path.join(self.folder, "maillog"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def instance_processes(self):
        """The ids of this instance's processes: they carry its configuration folder in their environment."""
        mark = ("MAIL_CONFIG=" + self.config).encode()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                pass
        return pids

    def stop(self):
        if not self.started:
            return
        self.started = False
        try:
            self.postfix("stop")
        except RuntimeError:
            pass
        # A daemon still busy with a session after the master went is ended too.
        deadline = time.monotonic() + 5
        while self.instance_processes() and time.monotonic() < deadline:
            time.sleep(0.05)
        for pid in self.instance_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def message_count(self):
        return sum(1 for name in os.listdir(self.mail) if name.endswith(".env"))

    def wait_for_messages(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while self.message_count() < count:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)
        return True

    def messages(self):
        """The messages delivered so far, in order: dicts of from, rcpt (a list), user, secure, data."""
        found = []
        for n in range(1, self.message_count() + 1):
            base = os.path.join(self.mail, str(n))
            message = {"from": "", "rcpt": [], "user": "", "secure": False}
            with open(base + ".env", encoding="utf-8", errors="surrogateescape") as f:
                for line in f.read().splitlines():
                    key, _, value = line.partition(" ")
                    if key == "rcpt":
                        message["rcpt"].append(value)
                    elif key == "secure":
                        message["secure"] = value == "yes"
                    else:
                        message[key] = value
            with open(base + ".eml", "rb") as f:
                message["data"] = f.read()
            found.append(message)
        return found


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    user, password = DEFAULT_USER, DEFAULT_PASSWORD
    if "--user" in args:
        at = args.index("--user")
        user, password = args[at + 1], args[at + 2]
    refused = [args[i + 1] for i, arg in enumerate(args) if arg == "--refuse"]
    word = args[args.index("--refuse-word") + 1] if "--refuse-word" in args else None
    try:
        server = Postfix(args[0], user, password, "--no-chunking" not in args, refused, word)
    except RuntimeError as error:
        print("failed", error, flush=True)
        return 2
    loop = asyncio.new_event_loop()
    stop = stop_requested(loop)
    try:
        server.start()
        print("ready", *PORTS, flush=True)
        loop.run_until_complete(stop)
    except RuntimeError as error:
        print("failed", error, flush=True)
        return 1
    finally:
        server.stop()
        loop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
