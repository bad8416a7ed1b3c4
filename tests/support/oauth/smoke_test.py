#!/usr/bin/python3
"""The sign-in tests' servers, end to end with Python alone: the authorization server (provider.js)
through the scripted browser (browser.py) and the tests' own client (oauth_client.py), and the SMTP
server's token logins (XOAUTH2, OAUTHBEARER) with smtplib, over TLS with certificates made here.
"""
import json
import os
import shutil
import smtplib
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oauth_client import DEVICE_GRANT, OAuthError  # noqa: E402
from oauth_servers import BROWSER, SMTP_SCOPES, OAuthProvider, TokenSmtpServer, make_certificates  # noqa: E402

USER = "me@example.org"
MICROSOFT = "https://outlook.office.com/SMTP.Send offline_access"
GOOGLE = "https://mail.google.com/"


def setUpModule():
    global CERTS, PROVIDER, CLIENT
    CERTS = make_certificates(tempfile.mkdtemp(prefix="quillo-oauth-certs-"))
    unittest.addModuleCleanup(shutil.rmtree, CERTS, True)
    PROVIDER = OAuthProvider(CERTS, device_interval=1)
    unittest.addModuleCleanup(PROVIDER.stop)
    CLIENT = PROVIDER.client()


def browser_log(test):
    folder = tempfile.mkdtemp(prefix="quillo-browser-")
    test.addCleanup(shutil.rmtree, folder, True)
    return os.path.join(folder, "log")


class CodeFlowTest(unittest.TestCase):
    def test_signs_in_through_the_browser_with_pkce(self):
        log = browser_log(self)
        tokens = CLIENT.sign_in(MICROSOFT, ["--log", log])
        self.assertEqual(tokens["token_type"], "Bearer")
        self.assertEqual(tokens["scope"], "https://outlook.office.com/SMTP.Send")
        self.assertTrue(tokens["refresh_token"])
        self.assertEqual(tokens["expires_in"], 3600)
        with open(log) as f:
            lines = f.read().splitlines()
        self.assertEqual([line.split()[0] for line in lines],
                         ["page", "login", "page", "consent", "callback", "answer", "done"], lines)
        self.assertIn("code=%28hidden%29", lines[4])
        self.assertEqual(lines[5], "answer 200 Signed in; this window can be closed.")
        self.assertEqual(lines[6], "done ok")

    def test_the_code_needs_its_verifier_and_goes_once(self):
        query, redirect_uri, _, verifier = CLIENT.authorize(GOOGLE)
        with self.assertRaises(OAuthError) as refused:
            CLIENT.exchange(query["code"], redirect_uri, verifier[:-1] + ("A" if verifier[-1] != "A" else "B"))
        self.assertEqual(refused.exception.error, "invalid_grant")
        query, redirect_uri, _, verifier = CLIENT.authorize(GOOGLE)
        self.assertEqual(CLIENT.exchange(query["code"], redirect_uri, verifier)["scope"], GOOGLE)
        with self.assertRaises(OAuthError) as again:
            CLIENT.exchange(query["code"], redirect_uri, verifier)
        self.assertEqual(again.exception.error, "invalid_grant")

    def test_requests_without_s256_are_refused_at_the_redirect(self):
        for name, extra in [("no challenge", dict(code_challenge=None, code_challenge_method=None)),
                            ("plain", dict(code_challenge="x" * 43, code_challenge_method="plain"))]:
            with self.subTest(name):
                query, _, _, _ = CLIENT.authorize(GOOGLE, **extra)
                self.assertEqual(query["error"], "invalid_request", query)

    def test_a_redirect_that_is_not_registered_stays_at_the_server(self):
        log = browser_log(self)
        query, _, _, _ = CLIENT.authorize(GOOGLE, ["--log", log], redirect_uri="http://127.0.0.1:9/elsewhere")
        self.assertIsNone(query)
        with open(log) as f:
            self.assertIn("invalid_redirect_uri", f.read().splitlines()[-1])

    def test_the_user_can_refuse(self):
        for consent in ["deny", "cancel"]:
            with self.subTest(consent):
                with self.assertRaises(OAuthError) as refused:
                    CLIENT.sign_in(GOOGLE, ["--consent", consent])
                self.assertEqual(refused.exception.error, "access_denied")

    def test_a_wrong_password_never_reaches_the_listener(self):
        log = browser_log(self)
        with self.assertRaises(OAuthError) as refused:
            CLIENT.sign_in(GOOGLE, ["--password", "wrong", "--log", log])
        self.assertEqual(refused.exception.error, "no_redirect")
        with open(log) as f:
            self.assertEqual(f.read().splitlines()[-2:], ["login refused", "done failed the sign-in page refused the login"])

    def test_the_browser_can_change_the_state_and_knock_twice(self):
        log = browser_log(self)
        for state in ["tamper", "drop"]:
            with self.subTest(state):
                with self.assertRaises(OAuthError) as refused:
                    CLIENT.sign_in(GOOGLE, ["--state", state])
                self.assertEqual(refused.exception.error, "state_mismatch")
        CLIENT.sign_in(GOOGLE, ["--repeat", "--log", log])
        with open(log) as f:
            lines = f.read().splitlines()
        self.assertTrue(lines[-2].startswith("repeat failed"), lines)  # the one-shot listener has closed
        self.assertEqual(lines[-1], "done ok")


class RefreshTest(unittest.TestCase):
    def test_refresh_tokens_rotate_and_a_used_one_is_refused(self):
        first = CLIENT.sign_in(MICROSOFT)
        second = CLIENT.refresh(first["refresh_token"])
        self.assertNotEqual(second["refresh_token"], first["refresh_token"])
        self.assertNotEqual(second["access_token"], first["access_token"])
        third = CLIENT.refresh(second["refresh_token"])
        with self.assertRaises(OAuthError) as refused:
            CLIENT.refresh(second["refresh_token"])
        self.assertEqual(refused.exception.error, "invalid_grant")
        # Reuse of a rotated token ends the whole grant, the newest token with it.
        with self.assertRaises(OAuthError):
            CLIENT.refresh(third["refresh_token"])

    def test_revoked_refresh_tokens_are_refused(self):
        for name, revoke in [("revocation endpoint", lambda tokens: CLIENT.revoke(tokens["refresh_token"])),
                             ("grants of the account", lambda tokens: PROVIDER.revoke_grants(USER))]:
            with self.subTest(name):
                tokens = CLIENT.sign_in(MICROSOFT)
                revoke(tokens)
                with self.assertRaises(OAuthError) as refused:
                    CLIENT.refresh(tokens["refresh_token"])
                self.assertEqual(refused.exception.error, "invalid_grant")
                self.assertFalse(CLIENT.introspect(tokens["access_token"])["active"])


class DeviceFlowTest(unittest.TestCase):
    def test_the_device_flow_signs_in_and_can_be_denied(self):
        tokens = CLIENT.device_sign_in(MICROSOFT)
        self.assertEqual(tokens["scope"], MICROSOFT)
        self.assertTrue(tokens["refresh_token"])
        with self.assertRaises(OAuthError) as denied:
            CLIENT.device_sign_in(MICROSOFT, ["--consent", "deny"])
        self.assertEqual(denied.exception.error, "access_denied")

    def test_the_browser_follows_the_complete_address_and_is_refused_a_wrong_code(self):
        authorization = CLIENT.start_device_sign_in(GOOGLE)
        subprocess.run([BROWSER, "--wait", "--ca", PROVIDER.ca, "--device", authorization["verification_uri_complete"]],
                       check=True, timeout=120)
        self.assertEqual(CLIENT.poll_device(authorization)["scope"], GOOGLE)
        log = browser_log(self)
        wrong = subprocess.run([BROWSER, "--wait", "--ca", PROVIDER.ca, "--log", log, "--device",
                                authorization["verification_uri"], "BCDF-GHJK"], timeout=120)
        self.assertEqual(wrong.returncode, 1)
        with open(log) as f:
            self.assertTrue(f.read().splitlines()[-1].startswith("done failed the server refused the user code"))

    def test_polling_too_fast_slows_down_and_an_old_code_expires(self):
        authorization = CLIENT.start_device_sign_in(GOOGLE)
        self.assertEqual(authorization["interval"], 1)
        poll = dict(grant_type=DEVICE_GRANT, client_id=CLIENT.client_id, device_code=authorization["device_code"])
        errors = []
        for _ in range(2):
            try:
                CLIENT.post("token_endpoint", poll)
            except OAuthError as error:
                errors.append(error.error)
        self.assertEqual(errors, ["authorization_pending", "slow_down"])
        with OAuthProvider(CERTS, device_ttl=1) as short:
            client = short.client()
            authorization = client.start_device_sign_in(GOOGLE)
            time.sleep(1.5)
            with self.assertRaises(OAuthError) as expired:
                client.poll_device(authorization)
            self.assertEqual(expired.exception.error, "expired_token")


class IntrospectionTest(unittest.TestCase):
    def test_introspection_tells_the_smtp_server_what_a_token_is(self):
        tokens = CLIENT.sign_in(GOOGLE)
        answer = CLIENT.introspect(tokens["access_token"])
        self.assertEqual((answer["active"], answer["sub"], answer["scope"], answer["token_type"]),
                         (True, USER, GOOGLE, "Bearer"))
        self.assertNotIn("token_type", CLIENT.introspect(tokens["refresh_token"]))  # not an access token
        with self.assertRaises(OAuthError) as refused:
            CLIENT.introspect(tokens["access_token"], client="smtp-server:wrong")
        self.assertEqual(refused.exception.error, "invalid_client")
        self.assertEqual(PROVIDER.drop_access_tokens(USER) >= 1, True)
        self.assertFalse(CLIENT.introspect(tokens["access_token"])["active"])
        self.assertTrue(CLIENT.refresh(tokens["refresh_token"])["access_token"])  # the grant lives on


def xoauth2(user, token):
    return "user=%s\x01auth=Bearer %s\x01\x01" % (user, token)


def oauthbearer(user, token):
    return "n,a=%s,\x01host=127.0.0.1\x01port=587\x01auth=Bearer %s\x01\x01" % (user, token)


class TokenLoginTest(unittest.TestCase):
    """smtplib logs in to the token SMTP server; returns (code, text, the challenge's JSON or None)."""

    def login(self, server, method, user, token, implicit=False, initial=True):
        context = ssl.create_default_context(cafile=PROVIDER.ca)
        if implicit:
            smtp = smtplib.SMTP_SSL("127.0.0.1", server.port, context=context, timeout=30)
        else:
            smtp = smtplib.SMTP("127.0.0.1", server.port, timeout=30)
            smtp.starttls(context=context)
        challenges = []
        message = (xoauth2 if method == "XOAUTH2" else oauthbearer)(user, token)

        def respond(challenge=None):
            # The first call asks for the message (with an initial response, or after the empty 334);
            # any later one answers a refusal's challenge as a client should.
            if not respond.sent:
                respond.sent = True
                return message
            challenges.append(json.loads(challenge))
            return "" if method == "XOAUTH2" else "\x01"
        respond.sent = False

        try:
            smtp.ehlo()
            self.assertIn(method, smtp.esmtp_features["auth"].split())
            try:
                code, text = smtp.auth(method, respond, initial_response_ok=initial)
            except smtplib.SMTPAuthenticationError as error:
                code, text = error.smtp_code, error.smtp_error
            if code == 235:
                smtp.sendmail(user, ["a@sms.example"], b"Subject: hi\r\n\r\ntext\r\n")
        finally:
            smtp.close()
        return code, text.decode(), challenges[0] if challenges else None

    def server(self, **options):
        out = tempfile.mkdtemp(prefix="quillo-token-smtp-")
        self.addCleanup(shutil.rmtree, out, True)
        server = TokenSmtpServer(PROVIDER, CERTS, out=out, **options)
        self.addCleanup(server.stop)
        return server, out

    def test_a_fresh_token_logs_in_with_each_mechanism(self):
        tokens = CLIENT.sign_in(MICROSOFT)
        for tls in ["starttls", "implicit"]:
            server, out = self.server(tls=tls)
            for number, (method, initial) in enumerate([("XOAUTH2", True), ("OAUTHBEARER", True),
                                                        ("OAUTHBEARER", False)], 1):
                with self.subTest(tls=tls, method=method, initial=initial):
                    code, _, challenge = self.login(server, method, USER, tokens["access_token"], tls == "implicit", initial)
                    self.assertEqual((code, challenge), (235, None))
                    with open(os.path.join(out, "%d.env" % number)) as f:
                        self.assertIn("user " + USER, f.read().splitlines())
            self.assertEqual(server.logins(), ["login XOAUTH2 %s ok" % USER] + ["login OAUTHBEARER %s ok" % USER] * 2)

    def test_refused_tokens_get_the_providers_challenge_then_535(self):
        tokens = CLIENT.sign_in(MICROSOFT)
        without_scope = CLIENT.sign_in("openid offline_access")
        server, _ = self.server()
        xoauth2_refusal = {"status": "400", "schemes": "Bearer", "scope": " ".join(SMTP_SCOPES)}
        cases = [
            ("XOAUTH2", USER, "not-a-token", xoauth2_refusal, "inactive"),
            ("XOAUTH2", "someone@example.org", tokens["access_token"], xoauth2_refusal, "user"),
            ("XOAUTH2", USER, without_scope["access_token"], xoauth2_refusal, "scope"),
            ("OAUTHBEARER", USER, "not-a-token", "invalid_token", "inactive"),
            ("OAUTHBEARER", USER, without_scope["access_token"], "insufficient_scope", "scope"),
        ]
        for method, user, token, expected, why in cases:
            with self.subTest(method=method, why=why):
                code, _, challenge = self.login(server, method, user, token)
                self.assertEqual(code, 535)
                if method == "XOAUTH2":
                    self.assertEqual(challenge, expected)
                else:
                    self.assertEqual(challenge["status"], expected)
                    self.assertEqual(challenge["openid-configuration"], PROVIDER.issuer + "/.well-known/openid-configuration")
                self.assertEqual(server.logins()[-1], "login %s %s refused %s" % (method, user, why))

    def test_expired_and_revoked_tokens_are_refused(self):
        with OAuthProvider(CERTS, access_ttl=2) as short, TokenSmtpServer(short, CERTS) as server:
            expiring = short.client().sign_in(GOOGLE)
            for method in ["XOAUTH2", "OAUTHBEARER"]:
                self.assertEqual(self.login(server, method, USER, expiring["access_token"])[0], 235)
            time.sleep(2.5)
            for method in ["XOAUTH2", "OAUTHBEARER"]:
                with self.subTest("expired", method=method):
                    self.assertEqual(self.login(server, method, USER, expiring["access_token"])[0], 535)
            self.assertEqual(self.login(server, "XOAUTH2", USER, short.client().refresh(expiring["refresh_token"])
                                        ["access_token"])[0], 235)
        server, _ = self.server()
        revoked = CLIENT.sign_in(GOOGLE)
        PROVIDER.revoke_grants(USER)
        for method in ["XOAUTH2", "OAUTHBEARER"]:
            with self.subTest("revoked", method=method):
                self.assertEqual(self.login(server, method, USER, revoked["access_token"])[0], 535)

    def test_an_authorization_server_out_of_reach_is_a_temporary_failure(self):
        gone = OAuthProvider(CERTS)
        gone.stop()
        with TokenSmtpServer(gone, CERTS) as server:
            code, text, _ = self.login(server, "XOAUTH2", USER, "any-token")
            self.assertEqual((code, text), (454, "4.7.0 Temporary authentication failure"))
            self.assertEqual(server.logins(), ["login XOAUTH2 %s refused unavailable" % USER])

    def test_the_reply_refusal_answers_535_at_once(self):
        server, _ = self.server(refusal="reply")
        for method in ["XOAUTH2", "OAUTHBEARER"]:
            with self.subTest(method):
                code, text, challenge = self.login(server, method, USER, "not-a-token")
                self.assertEqual((code, text, challenge), (535, "5.7.3 Authentication unsuccessful", None))


if __name__ == "__main__":
    unittest.main(verbosity=2)
