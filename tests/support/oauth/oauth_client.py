#!/usr/bin/python3
"""The tests' own OAuth client for the test authorization server (provider.js): it signs in as a
native program does, so a test that needs tokens, or checks the server, gets them the standard way.

As a module: Client(issuer, ca, client_id).sign_in(scope, ...), .device_sign_in(scope, ...),
.refresh(token), .introspect(token, client), .revoke(token); a refused request raises OAuthError
with the server's error code.

As a program (prints the tokens as JSON, or with --lines one "NAME VALUE" line each; exits 1 with
the error answer, {"error": ...} or "error CODE", when refused):
    oauth_client.py --issuer URL --ca FILE [--client-id ID] [--lines] sign-in [--scope S] [--login NAME] [--password P]
    oauth_client.py --issuer URL --ca FILE [--client-id ID] [--lines] refresh REFRESH_TOKEN
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import secrets
import ssl
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
BROWSER = os.path.join(HERE, "browser.py")
DEFAULT_CLIENT_ID = "quillo-test"
DEFAULT_SCOPE = "https://outlook.office.com/SMTP.Send offline_access"
DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"


def loopback_opener(ca):
    """A URL opener for the test servers: https trusting ca, and no proxy of the environment
    (everything is on loopback)."""
    return urllib.request.build_opener(
        urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=ssl.create_default_context(cafile=ca)))


def browser_environment(env):
    """env, or without it this process's environment less the browser's settings (OAUTH_BROWSER_*):
    those a test sets for the program under test are not for the tests' own sign-ins."""
    if env is not None:
        return env
    return {name: value for name, value in os.environ.items() if not name.startswith("OAUTH_BROWSER_")}


class OAuthError(Exception):
    def __init__(self, answer):
        super().__init__("%s: %s" % (answer.get("error"), answer.get("error_description", "")))
        self.error = answer.get("error")
        self.answer = answer


class RedirectListener:
    """A one-shot redirect listener on 127.0.0.1 at a free port: takes one request, answers it
    with a short page, keeps its query, and closes."""

    def __init__(self, timeout=60):
        self.query = None
        self.stopped = False
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                listener.query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
                body = b"<html><body><p>Signed in; this window can be closed.</p></body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.server.timeout = 0.2
        self.deadline = time.monotonic() + timeout
        self.thread = threading.Thread(target=self._serve_once, daemon=True)
        self.thread.start()

    def _serve_once(self):
        try:
            while self.query is None and not self.stopped and time.monotonic() < self.deadline:
                self.server.handle_request()
        finally:
            self.server.server_close()

    @property
    def redirect_uri(self):
        return "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        """The query of the request it took (None without one); it takes no more."""
        self.stopped = True
        self.thread.join()
        return self.query


class Client:
    def __init__(self, issuer, ca, client_id=DEFAULT_CLIENT_ID):
        self.issuer = issuer.rstrip("/")
        self.ca = ca
        self.client_id = client_id
        self.opener = loopback_opener(ca)
        with self.opener.open(self.issuer + "/.well-known/openid-configuration", timeout=30) as reply:
            self.metadata = json.load(reply)

    def post(self, endpoint, fields, basic=None):
        """The JSON answer of a form POST to an endpoint named in the server's metadata (or a URL);
        raises OAuthError for an error answer."""
        url = self.metadata.get(endpoint, endpoint)
        request = urllib.request.Request(url, data=urllib.parse.urlencode(fields).encode())
        if basic:
            request.add_header("Authorization", "Basic " + base64.b64encode(basic.encode()).decode())
        try:
            with self.opener.open(request, timeout=30) as reply:
                text = reply.read()
        except urllib.error.HTTPError as error:
            with error:
                answer = json.loads(error.read() or b"{}")
            raise OAuthError(answer) from None
        return json.loads(text) if text.strip() else {}

    def authorization_url(self, **params):
        """The authorization request's address with params; a parameter given as None is left out."""
        query = dict(client_id=self.client_id, response_type="code", **params)
        return self.metadata["authorization_endpoint"] + "?" + urllib.parse.urlencode(
            {k: v for k, v in query.items() if v is not None})

    def authorize(self, scope=DEFAULT_SCOPE, browser_options=(), env=None, **extra):
        """Runs the scripted browser (with browser_options) on an authorization request with PKCE
        whose redirect goes to a one-shot listener (extra parameters replace the request's own);
        returns the redirect's query (None when the browser never got there), the redirect address,
        the state and the code verifier."""
        verifier = secrets.token_urlsafe(48)
        challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
        state = secrets.token_urlsafe(16)
        listener = RedirectListener()
        params = dict(redirect_uri=listener.redirect_uri, scope=scope, state=state, code_challenge=challenge,
                      code_challenge_method="S256")
        params.update(extra)
        url = self.authorization_url(**params)
        subprocess.run([sys.executable, BROWSER, "--wait", "--ca", self.ca, *browser_options, url],
                       env=browser_environment(env), timeout=120, check=False)
        return listener.close(), listener.redirect_uri, state, verifier

    def exchange(self, code, redirect_uri, verifier):
        return self.post("token_endpoint", dict(grant_type="authorization_code", code=code, redirect_uri=redirect_uri,
                                                client_id=self.client_id, code_verifier=verifier))

    def sign_in(self, scope=DEFAULT_SCOPE, browser_options=(), env=None):
        """The authorization code flow with PKCE through the scripted browser to a one-shot listener;
        the tokens. Raises OAuthError when the redirect carries an error or the wrong state, or the
        code is refused."""
        query, redirect_uri, state, verifier = self.authorize(scope, browser_options, env)
        if query is None:
            raise OAuthError({"error": "no_redirect", "error_description": "the browser never reached the listener"})
        if query.get("state") != state:
            raise OAuthError({"error": "state_mismatch", "error_description": "the redirect's state is not ours"})
        if "error" in query:
            raise OAuthError(query)
        return self.exchange(query["code"], redirect_uri, verifier)

    def start_device_sign_in(self, scope=DEFAULT_SCOPE):
        """The device authorization answer (device_code, user_code, verification_uri, interval, ...)."""
        return self.post("device_authorization_endpoint", dict(client_id=self.client_id, scope=scope))

    def poll_device(self, authorization, timeout=120):
        """Polls for the tokens at the interval the server asks (5 s more after slow_down); raises
        OAuthError for access_denied, expired_token and the like."""
        interval = authorization.get("interval", 5)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(interval)
            try:
                return self.post("token_endpoint", dict(grant_type=DEVICE_GRANT, client_id=self.client_id,
                                                        device_code=authorization["device_code"]))
            except OAuthError as error:
                if error.error == "slow_down":
                    interval += 5
                elif error.error != "authorization_pending":
                    raise
        raise OAuthError({"error": "timeout", "error_description": "no answer while polling"})

    def device_sign_in(self, scope=DEFAULT_SCOPE, browser_options=(), env=None):
        """The device flow, approved (or not, as browser_options say) by the scripted browser."""
        authorization = self.start_device_sign_in(scope)
        browser = subprocess.Popen([sys.executable, BROWSER, "--wait", "--ca", self.ca, *browser_options, "--device",
                                    authorization["verification_uri"], authorization["user_code"]],
                                   env=browser_environment(env))
        try:
            return self.poll_device(authorization)
        finally:
            browser.wait(120)

    def refresh(self, refresh_token):
        return self.post("token_endpoint", dict(grant_type="refresh_token", refresh_token=refresh_token,
                                                client_id=self.client_id))

    def introspect(self, token, client="smtp-server:smtp-secret"):
        return self.post("introspection_endpoint", dict(token=token), basic=client)

    def revoke(self, token):
        self.post("revocation_endpoint", dict(token=token, client_id=self.client_id))


def main():
    parser = argparse.ArgumentParser(description="Signs in at the test authorization server.")
    parser.add_argument("--issuer", required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--client-id", default=DEFAULT_CLIENT_ID)
    parser.add_argument("--lines", action="store_true")
    commands = parser.add_subparsers(dest="command", required=True)
    sign_in = commands.add_parser("sign-in")
    sign_in.add_argument("--scope", default=DEFAULT_SCOPE)
    sign_in.add_argument("--login", default="me@example.org")
    sign_in.add_argument("--password", default="quillo-test-password")
    refresh = commands.add_parser("refresh")
    refresh.add_argument("refresh_token")
    options = parser.parse_args()
    client = Client(options.issuer, options.ca, options.client_id)
    try:
        if options.command == "sign-in":
            tokens = client.sign_in(options.scope, ["--login", options.login, "--password", options.password])
        else:
            tokens = client.refresh(options.refresh_token)
    except OAuthError as error:
        tokens = error.answer
    if options.lines:
        print("".join("%s %s\n" % item for item in tokens.items()), end="")
    else:
        print(json.dumps(tokens))
    return 1 if "error" in tokens else 0


if __name__ == "__main__":
    sys.exit(main())
