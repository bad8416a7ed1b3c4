"""The sign-in tests' servers, started and stopped from Python (the window tests, the smoke test):
the authorization server (provider.js) and npm's smtp-server taking token logins checked against it
(tests/smtp/node/smtp_server.js), both on 127.0.0.1 over TLS with certificates of the test's own
(tests/support/make_test_certs.sh makes them into a folder: make_certificates()).

    certs = make_certificates(folder)
    with OAuthProvider(certs, access_ttl=5) as provider, TokenSmtpServer(provider, certs) as smtp:
        tokens = provider.client().sign_in()
        ...

Each server stops when its object's stop() runs (or its with block ends): its standard input is
closed, and it is killed if it lingers. The scripted browser's command and the environment that
sets it up are BROWSER and browser_env(); wait_for_browser() reads its log once it is done.
"""
import json
import os
import select
import subprocess
import time
import urllib.parse
import urllib.request

from oauth_client import DEFAULT_CLIENT_ID, Client, loopback_opener

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.dirname(HERE)
PROVIDER = os.path.join(HERE, "provider.js")
SMTP_SERVER = os.path.join(SUPPORT, "..", "smtp", "node", "smtp_server.js")
BROWSER = os.path.join(HERE, "browser.py")
MAKE_CERTS = os.path.join(SUPPORT, "make_test_certs.sh")
PASSWORD = "quillo-test-password"  # what every login at the sign-in page gives
INTROSPECTION_CLIENT = "smtp-server:smtp-secret"
with open(os.path.join(HERE, "smtp_scopes.json")) as f:
    SMTP_SCOPES = json.load(f)


def make_certificates(folder):
    """Makes the test certificates into folder and returns it."""
    subprocess.run(["bash", MAKE_CERTS, folder], check=True, stdout=subprocess.DEVNULL)
    return folder


class NodeServer:
    """A node script that prints its first line ("ready PORT" or "port N") once it accepts
    connections, and then lines of events, kept for lines(); it stops when its input closes."""

    def __init__(self, argv, cwd, ready_word):
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self._pending = b""
        self._lines = []
        deadline = time.monotonic() + 30
        while not self._lines and self._read(max(0, deadline - time.monotonic())):
            pass
        first = self._lines.pop(0) if self._lines else ""
        if not first.startswith(ready_word + " "):
            self.stop()
            raise RuntimeError("%s did not start: %r" % (os.path.basename(argv[1]), first))
        self.port = int(first.split()[1])

    def _read(self, timeout):
        """Takes what it has printed, waiting up to timeout for something; False at its end or
        when nothing came."""
        fd = self.proc.stdout.fileno()
        if not select.select([fd], [], [], timeout)[0]:
            return False
        chunk = os.read(fd, 4096)
        self._pending += chunk
        *complete, self._pending = self._pending.split(b"\n")
        self._lines += [line.decode() for line in complete]
        return bool(chunk)

    def lines(self):
        """Every event line it has printed so far. (A line printed before the reply a test got is
        here: the server writes it to the pipe first.)"""
        while self.proc.stdout and not self.proc.stdout.closed and self._read(0):
            pass
        return list(self._lines)

    def wait_for_line(self, line, timeout=30):
        deadline = time.monotonic() + timeout
        while line not in self.lines():
            if time.monotonic() > deadline:
                raise AssertionError("no line %r; lines: %r" % (line, self.lines()))
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.lines()  # what it printed last stays readable
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class OAuthProvider(NodeServer):
    """The authorization server; options as provider.js's (access_ttl=5, device_interval=1,
    client_id=..., password=..., redirect_uri=[...])."""

    def __init__(self, certs, **options):
        argv = ["node", PROVIDER, "--cert", os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key"),
                "--introspection", INTROSPECTION_CLIENT]
        for name, value in options.items():
            for one in value if isinstance(value, list) else [value]:
                argv += ["--" + name.replace("_", "-"), str(one)]
        super().__init__(argv, HERE, "ready")
        self.ca = os.path.join(certs, "ca.pem")
        self.issuer = "https://127.0.0.1:%d" % self.port
        self.client_id = options.get("client_id", DEFAULT_CLIENT_ID)

    def client(self):
        """The tests' own OAuth client (oauth_client.Client) for this server."""
        return Client(self.issuer, self.ca, self.client_id)

    def _test_route(self, path, **query):
        query = {k: v for k, v in query.items() if v is not None}
        url = self.issuer + path + ("?" + urllib.parse.urlencode(query) if query else "")
        with loopback_opener(self.ca).open(urllib.request.Request(url, data=b"", method="POST"), timeout=30) as reply:
            return json.load(reply)

    def revoke_grants(self, account=None):
        """Ends every grant of account (of everyone): its refresh tokens are refused from now on."""
        return self._test_route("/test/revoke-grants", account=account)["revoked"]

    def drop_access_tokens(self, account=None):
        """Forgets the access tokens of account (of everyone) before they expire."""
        return self._test_route("/test/drop-access-tokens", account=account)["dropped"]

    def set_lifetimes(self, access=None, refresh=None, device=None, interval=None):
        """Lifetimes in seconds (and the device flow's polling interval) for what is issued from now on."""
        return self._test_route("/test/lifetimes", access=access, refresh=refresh, device=device, interval=interval)


class TokenSmtpServer(NodeServer):
    """smtp_server.js taking XOAUTH2 and OAUTHBEARER logins checked at provider's introspection
    endpoint; tls "starttls" (default), "implicit" or "off"; out: the folder where it keeps the
    messages (see smtp_server.js); refusal "challenge" or "reply"; scopes: those a token must
    carry one of (default: all of SMTP_SCOPES); methods: the logins it offers."""

    def __init__(self, provider, certs, tls="starttls", out=None, refusal="challenge", scopes=None, methods=None):
        argv = ["node", SMTP_SERVER, "--tls", tls, "--oauth-introspect", provider.issuer + "/token/introspection",
                "--oauth-client", INTROSPECTION_CLIENT, "--oauth-ca", provider.ca, "--oauth-refusal", refusal]
        if tls != "off":
            argv += ["--cert", os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key")]
        if out:
            argv += ["--out", out]
        if scopes:
            argv += ["--oauth-scopes", ",".join(scopes)]
        if methods:
            argv += ["--methods", methods]
        super().__init__(argv, os.path.dirname(SMTP_SERVER), "port")

    def logins(self):
        """The login lines so far: "login METHOD USER ok" or "login METHOD USER refused WHY"."""
        return [line for line in self.lines() if line.startswith("login ")]


def browser_env(base=None, **options):
    """The environment for a program whose browser command is the scripted browser, with its
    options (ca=..., login=..., consent="deny", state="tamper", repeat=True, log=...)."""
    env = dict(os.environ if base is None else base)
    for name, value in options.items():
        env["OAUTH_BROWSER_" + name.upper()] = "1" if value is True else str(value)
    return env


def wait_for_browser(log, timeout=60):
    """The scripted browser's log lines once its last line ("done ...") is written."""
    deadline = time.monotonic() + timeout
    while True:
        lines = open(log).read().splitlines() if os.path.exists(log) else []
        if lines and lines[-1].startswith("done "):
            return lines
        if time.monotonic() > deadline:
            raise AssertionError("the browser did not finish; its log: %r" % lines)
        time.sleep(0.05)
