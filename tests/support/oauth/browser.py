#!/usr/bin/python3
"""A scripted browser for the sign-in tests, named as the browser command in place of xdg-open.

    browser.py [options] URL               follow an authorization address to its redirect
    browser.py [options] --device URI CODE enter a device flow's user code at URI and approve
    browser.py [options] --device URI      the same with an address that carries the code

Like xdg-open it returns at once and does its work in the background (--wait keeps it in the
foreground and exits 0 when the flow reached its end, 1 otherwise). It follows the address over
HTTPS, signs in at the authorization server's page, answers its consent page, and follows the
final redirect to the program's loopback listener, whose answer it reads. Each option has an
environment variable, since a program starts its browser with the address alone:

  --ca FILE          OAUTH_BROWSER_CA        the authority to trust for https (PEM; default: the system's)
  --login NAME       OAUTH_BROWSER_LOGIN     the login name given at the sign-in page (default me@example.org)
  --password TEXT    OAUTH_BROWSER_PASSWORD  the password given there (default quillo-test-password)
  --consent WHAT     OAUTH_BROWSER_CONSENT   allow (default); deny (at the consent page); cancel (at the
                                             sign-in page); ignore (do nothing: a user who walks away)
  --state WHAT       OAUTH_BROWSER_STATE     keep (default); tamper (change it) or drop it in the redirect
  --repeat           OAUTH_BROWSER_REPEAT=1  send the redirect's request a second time after the first
  --log FILE         OAUTH_BROWSER_LOG       append one line per step to FILE (below)

The log's lines: "page STATUS TITLE" for each page of the server, "login ok|refused", "consent allow|deny|cancel",
"callback URL" (the code's value hidden), "answer STATUS TEXT" or "answer failed REASON" for the listener's
reply (TEXT: its page without tags, on one line), "repeat STATUS ..." or "repeat failed REASON" for the
second request, and last "done ok" or "done failed REASON".
"""
import argparse
import html.parser
import http.client
import http.cookiejar
import os
import ssl
import sys
import urllib.error
import urllib.parse
import urllib.request

TIMEOUT = 30  # seconds, for each request
MAX_STEPS = 25  # pages and redirects, so a loop between pages ends


class Form:
    def __init__(self, attrs):
        self.id = attrs.get("id")
        self.action = attrs.get("action") or ""
        self.method = (attrs.get("method") or "get").lower()
        self.fields = []  # (name, value) of its inputs
        self.buttons = []  # (name, value, text) of its submit buttons


class PageReader(html.parser.HTMLParser):
    """The title, the forms (with the buttons that name them from outside) and the text of a page."""

    def __init__(self):
        super().__init__()
        self.title = ""
        self.forms = []
        self.text = []
        self._in_title = False
        self._form = None
        self._button = None
        self._outside_buttons = []  # (form id, name, value, text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "title":
            self._in_title = True
        elif tag == "form":
            self._form = Form(attrs)
            self.forms.append(self._form)
        elif tag == "input" and self._form is not None and attrs.get("name"):
            self._form.fields.append((attrs["name"], attrs.get("value") or ""))
        elif tag == "button" and (attrs.get("type") or "submit") == "submit":
            self._button = [attrs.get("form"), attrs.get("name"), attrs.get("value") or "", "", self._form]

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        elif tag == "form":
            self._form = None
        elif tag == "button" and self._button is not None:
            form_id, name, value, text, form = self._button
            if form_id:
                self._outside_buttons.append((form_id, name, value, text.strip()))
            elif form is not None:
                form.buttons.append((name, value, text.strip()))
            self._button = None

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self._button is not None:
            self._button[3] += data
        self.text.append(data)

    def close(self):
        super().close()
        for form_id, name, value, text in self._outside_buttons:
            for form in self.forms:
                if form.id == form_id:
                    form.buttons.append((name, value, text))

    def one_line_text(self):
        return " ".join(" ".join(self.text).split())


class Flow:
    def __init__(self, options):
        self.options = options
        context = ssl.create_default_context(cafile=options.ca) if options.ca else ssl.create_default_context()
        self.jar = http.cookiejar.CookieJar()
        # Everything it visits is on loopback: no proxy of the environment has a say.
        self.opener = urllib.request.build_opener(
            urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=context),
            urllib.request.HTTPCookieProcessor(self.jar), NoRedirects())
        self.origin = None
        self.sent = set()  # the forms filled in so far: "login", "user_code"

    def log(self, line):
        if self.options.log:
            with open(self.options.log, "a") as f:
                f.write(line + "\n")

    def request(self, url, form=None):
        """(status, headers, body) of one request; redirects are answers too."""
        data = urllib.parse.urlencode(form).encode() if form is not None else None
        request = urllib.request.Request(url, data=data, headers={"Accept": "text/html,*/*;q=0.8"})
        try:
            with self.opener.open(request, timeout=TIMEOUT) as reply:
                return reply.status, reply.headers, reply.read()
        except urllib.error.HTTPError as error:
            with error:
                return error.code, error.headers, error.read()

    def run(self, url, user_code=None):
        self.origin = urllib.parse.urlsplit(url)[:2]
        form = None
        for _ in range(MAX_STEPS):
            if urllib.parse.urlsplit(url)[:2] != self.origin:
                return self.deliver(url)
            status, headers, body = self.request(url, form)
            form = None
            if status in (301, 302, 303, 307, 308):
                url = urllib.parse.urljoin(url, headers["Location"])
                continue
            page = PageReader()
            page.feed(body.decode("utf-8", "replace"))
            page.close()
            self.log("page %d %s" % (status, page.title.strip()))
            step = self.answer(page, user_code)
            if step is None:
                if status == 200 and page.title.strip() == "Signed in":
                    return self.done(True)
                return self.done(False, "%s: %s" % (page.title.strip() or status, page.one_line_text()[:200]))
            if isinstance(step, str):
                return self.done(False, step)
            url, form = urllib.parse.urljoin(url, step[0]), step[1]
        return self.done(False, "too many steps")

    def answer(self, page, user_code):
        """The form to send next as (action, fields); a reason (str) to stop; None at a page without forms."""
        forms = {form.action.rstrip("/").rsplit("/", 1)[-1]: form for form in page.forms}
        by_id = {form.id: form for form in page.forms if form.id}
        choice = self.options.consent
        # A form that comes back after it was sent was refused.
        if "login" in forms:
            if "login" in self.sent:
                self.log("login refused")
                return "the sign-in page refused the login"
            if choice == "cancel":
                self.log("consent cancel")
                return forms["abort"].action, {}
            self.log("login ok")
            self.sent.add("login")
            return forms["login"].action, {"login": self.options.login, "password": self.options.password}
        if "consent" in forms:
            decision = "deny" if choice == "deny" else "allow"
            self.log("consent " + decision)
            return forms["consent"].action, {"decision": decision}
        if "op.deviceInputForm" in by_id:
            if "user_code" in self.sent:
                return "the server refused the user code: " + page.one_line_text()[:200]
            if user_code is None:
                return "the server asks for a user code, and none was given"
            self.sent.add("user_code")
            return by_id["op.deviceInputForm"].action, dict(by_id["op.deviceInputForm"].fields, user_code=user_code)
        if "op.deviceConfirmForm" in by_id:
            return by_id["op.deviceConfirmForm"].action, dict(by_id["op.deviceConfirmForm"].fields)
        if page.forms and page.forms[0].method == "post":
            # A page that posts itself onward (a form_post answer whose script would submit it).
            fields = dict(page.forms[0].fields)
            if "user_code" in fields:
                self.sent.add("user_code")
            return page.forms[0].action, fields
        return None

    def deliver(self, url):
        """The redirect to the program's listener: sent (with state as asked) and its answer read."""
        parts = urllib.parse.urlsplit(url)
        query = urllib.parse.parse_qsl(parts.query, keep_blank_values=True)
        if self.options.state == "tamper":
            query = [(k, v + "-changed" if k == "state" else v) for k, v in query]
        elif self.options.state == "drop":
            query = [(k, v) for k, v in query if k != "state"]
        url = urllib.parse.urlunsplit(parts._replace(query=urllib.parse.urlencode(query)))
        shown = [(k, "(hidden)" if k == "code" else v) for k, v in query]
        self.log("callback " + urllib.parse.urlunsplit(parts._replace(query=urllib.parse.urlencode(shown))))
        first = self.fetch_plain(url)
        self.log("answer " + first)
        if self.options.repeat:
            self.log("repeat " + self.fetch_plain(url))
        if first.startswith("failed"):
            return self.done(False, "the listener did not answer")
        return self.done(True)

    def fetch_plain(self, url):
        """The listener's answer as "STATUS TEXT", or "failed REASON"."""
        try:
            with urllib.request.build_opener(urllib.request.ProxyHandler({}), NoRedirects()).open(url, timeout=TIMEOUT) as reply:
                status, body = reply.status, reply.read()
        except urllib.error.HTTPError as error:
            with error:
                status, body = error.code, error.read()
        except (OSError, http.client.HTTPException) as error:
            return "failed " + (str(getattr(error, "reason", "")) or type(error).__name__ + " " + str(error))
        page = PageReader()
        page.feed(body.decode("utf-8", "replace"))
        page.close()
        return ("%d %s" % (status, page.one_line_text()[:500])).rstrip()

    def done(self, ok, reason=""):
        self.log("done ok" if ok else "done failed " + reason)
        return ok


class NoRedirects(urllib.request.HTTPRedirectHandler):
    """Redirects come back as answers: the flow decides where each one goes."""

    def redirect_request(self, req, fp, code, msg, headers, newurl):
        return None


def parse_arguments(argv):
    env = os.environ.get
    parser = argparse.ArgumentParser(description="A scripted browser for the sign-in tests.")
    parser.add_argument("--ca", default=env("OAUTH_BROWSER_CA"))
    parser.add_argument("--login", default=env("OAUTH_BROWSER_LOGIN", "me@example.org"))
    parser.add_argument("--password", default=env("OAUTH_BROWSER_PASSWORD", "quillo-test-password"))
    parser.add_argument("--consent", choices=["allow", "deny", "cancel", "ignore"],
                        default=env("OAUTH_BROWSER_CONSENT", "allow"))
    parser.add_argument("--state", choices=["keep", "tamper", "drop"], default=env("OAUTH_BROWSER_STATE", "keep"))
    parser.add_argument("--repeat", action="store_true", default=env("OAUTH_BROWSER_REPEAT") == "1")
    parser.add_argument("--log", default=env("OAUTH_BROWSER_LOG"))
    parser.add_argument("--wait", action="store_true")
    parser.add_argument("--device", action="store_true", help="URL is a verification address, maybe followed by the user code")
    parser.add_argument("url")
    parser.add_argument("user_code", nargs="?")
    options = parser.parse_args(argv)
    if options.user_code is not None and not options.device:
        parser.error("a user code goes with --device")
    return options


def run(options):
    flow = Flow(options)
    if options.consent == "ignore":
        return flow.done(True)
    try:
        return flow.run(options.url, options.user_code)
    except Exception as error:  # a test reads why in the log
        return flow.done(False, "%s: %s" % (type(error).__name__, error))


def main():
    options = parse_arguments(sys.argv[1:])
    if options.wait:
        return 0 if run(options) else 1
    # As xdg-open does, the caller gets its answer now; the flow goes on in a process of its own.
    if os.fork() != 0:
        return 0
    os.setsid()
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    os._exit(0 if run(options) else 1)


if __name__ == "__main__":
    sys.exit(main())
