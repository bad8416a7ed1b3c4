#!/usr/bin/python3
"""End-to-end tests of the real program, driven as a user drives it.

Run in a network namespace of its own, in a desktop session (run_in_netns.sh - desktop_session.sh):
    quillo_gui_test.py QUILLO_EXE SMTP_SINK_PY ARTIFACT_DIR [unittest arguments]

Each test starts quillo in a fresh working folder holding "quillo.cfg" and "recipients.txt",
finds its widgets through the accessibility bus (AT-SPI; edits and combo boxes carry their
control ids as accessible ids), types with xdotool and presses buttons with mouse clicks.
A real SMTP server (aiosmtpd) listens on 127.0.0.1:25 of the namespace where the settings point.
"""
import email
import email.policy
import email.utils
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from gui_driver import (Program, click, closed, end_process, find, grab_focus, has, setUpModule,  # noqa: E402,F401
                        tearDownModule, text, wait_closed, wait_for, walk, xdo)
from keyring_daemon import PASSWORD as KEYRING_PASSWORD, lock_keyring, start_keyring  # noqa: E402

QUILLO, SINK, ARTIFACTS = (os.path.abspath(a) for a in sys.argv[1:4])


def control(window, control_id, role=None):
    return find(window, role, accessible_id=control_id)


def button(window, name):
    return find(window, "push button", name)


class Server:
    """A server script on 127.0.0.1 that prints "ready PORT"; stopped by closing its stdin."""

    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("ready"):
            self.stop()
            raise AssertionError("server did not start: " + line)

    def stop(self):
        end_process(self.proc, self.proc.stdin.close)
        self.proc.stdout.close()


class Quillo(Program):
    """One run of the program in folder."""

    def __init__(self, folder):
        super().__init__(QUILLO, folder)

    def main_window(self):
        return self.window("Quillo", "frame")


class GuiTest(unittest.TestCase):
    recipients = "b@sms.example\r\na@sms.example\r\n"
    settings = "me@example.org 127.0.0.1"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillo-gui-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        with open(os.path.join(self.folder, "quillo.cfg"), "w") as f:
            f.write(self.settings)
        with open(os.path.join(self.folder, "recipients.txt"), "w", newline="") as f:
            f.write(self.recipients)

    def start(self):
        q = Quillo(self.folder)
        self.addCleanup(q.stop)
        return q, q.main_window()

    def serve(self, argv):
        server = Server(argv)
        self.addCleanup(server.stop)
        return server

    def alert_texts(self, alert):
        return [acc.name for acc in walk(alert) if acc.getRoleName() == "label" and acc.name]

    def check_box(self, q, alert, caption, icon):
        """A box shows its kind's icon and the whole caption as its title and accessible name."""
        self.assertEqual(alert.name, caption)
        wait_for("the title " + caption, lambda: q.has_window(caption))  # mapped a moment after it shows
        icons = [acc.name for acc in walk(alert) if acc.getRoleName() == "icon"]
        self.assertEqual(icons, [icon])

    @staticmethod
    def wait_ready(alert):
        """Waits until the box has the keyboard (its default button the focus), as a user sees it
        come up before answering; placed by the window manager by then."""
        wait_for("the box to take the focus", lambda: any(
            acc.getRoleName() == "push button" and acc.getState().contains(pyatspi.STATE_FOCUSED) for acc in walk(alert)))

    def answer(self, alert, name):
        self.wait_ready(alert)
        click(button(alert, name))
        wait_closed(alert, "the box")

    def dismiss(self, q, alert):
        self.answer(alert, "OK")

    def select_recipient(self, q, main, address):
        """Chooses address by typing in the list, as a user does: its first letter, again until it shows."""
        q.focus("Quillo")
        combo = control(main, 1006, "combo box")
        grab_focus(combo, "the list")
        for _ in range(20):
            if combo.description == address:
                return combo
            q.type(address[0])
        raise AssertionError("%r never showed in the list (last %r)" % (address, combo.description))

    def send(self, q, main, expect="SMS Sent!"):
        """Sends the message to a@sms.example and waits for the report, expected to say expect."""
        self.select_recipient(q, main, "a@sms.example")
        click(button(main, "Send"))
        alert = q.alert()
        self.assertIn(expect, self.alert_texts(alert))
        self.dismiss(q, alert)

    def open_settings(self, q):
        q.focus("Quillo")
        q.key("alt+c")
        q.key("s")
        dialog = q.window("E-mail to SMS Settings", "dialog|frame")
        q.focus("E-mail to SMS Settings")
        return dialog

    def read_settings(self):
        with open(os.path.join(self.folder, "quillo.cfg"), "rb") as f:
            return f.read()

    def compose(self, q, main, subject, lines):
        q.focus("Quillo")
        grab_focus(control(main, 1001, "text"), "the Subject field")
        q.type(subject)
        q.key("Tab")  # the Message field is the next tab stop
        for i, line in enumerate(lines):
            if i:
                q.key("ctrl+Return")
            q.type(line)


class SendTest(GuiTest):
    def test_send_reaches_the_server_exactly(self):
        outdir = tempfile.mkdtemp(prefix="quillo-sink-")
        self.addCleanup(shutil.rmtree, outdir, True)
        self.serve([sys.executable, SINK, outdir, "--port", "25"])
        q, main = self.start()
        self.select_recipient(q, main, "b@sms.example")
        self.compose(q, main, "Lunch", ["Meet at 12?", ".see you"])
        message = control(main, 1002, "text")
        self.assertEqual(text(message), "Meet at 12?\n.see you")
        q.screenshot("Quillo", os.path.join(ARTIFACTS, "main-window.png"))

        click(button(main, "Send"))
        alert = q.alert()
        self.assertIn("SMS Sent!", self.alert_texts(alert))
        self.check_box(q, alert, "SMS Sending Status Report", "Information")
        q.screenshot("SMS Sending Status Report", os.path.join(ARTIFACTS, "box-sent.png"))
        self.dismiss(q, alert)

        with open(os.path.join(outdir, "1.env")) as f:
            self.assertEqual(f.read().splitlines(), ["from me@example.org", "rcpt b@sms.example", "rcpt me@example.org"])
        with open(os.path.join(outdir, "1.eml"), "rb") as f:
            data = f.read()
        self.assertRegex(data, re.compile(
            rb"\AFrom: me@example\.org\r\nTo: b@sms\.example\r\nSubject: Lunch\r\n"
            rb"Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} "
            rb"\d\d:\d\d:\d\d [+-]\d{4}\r\n"
            rb"Message-ID: <[0-9a-f-]{36}@example\.org>\r\n"
            rb"X-Mailer: Quillo Version 1\.0\r\n"
            rb"(MIME-Version: 1\.0\r\nContent-Type: text/plain; charset=[-\w]+\r\n)?"
            rb"Content-Transfer-Encoding: quoted-printable\r\n\r\n"
            rb"Meet at 12\?\r\n\.see you\r\n\Z"))

        # The fields and the selection stay, so Send again sends the same mail again.
        self.assertEqual(text(control(main, 1001, "text")), "Lunch")
        click(button(main, "Send"))
        alert = q.alert()
        self.assertIn("SMS Sent!", self.alert_texts(alert))
        self.dismiss(q, alert)
        with open(os.path.join(outdir, "2.eml"), "rb") as f:
            self.assertTrue(f.read().endswith(b"\r\nMeet at 12?\r\n.see you\r\n"))

    def test_refused_recipient_is_reported_as_failure(self):
        outdir = tempfile.mkdtemp(prefix="quillo-sink-")
        self.addCleanup(shutil.rmtree, outdir, True)
        self.serve([sys.executable, SINK, outdir, "--port", "25", "--refuse", "a@sms.example"])
        q, main = self.start()
        self.select_recipient(q, main, "a@sms.example")
        click(button(main, "Send"))
        alert = q.alert()
        texts = self.alert_texts(alert)
        self.assertTrue(any(t.startswith("Could not send SMS") for t in texts), texts)
        self.assertTrue(any("550" in t for t in texts), texts)
        self.check_box(q, alert, "SMS Sending Error", "Warning")
        q.screenshot("SMS Sending Error", os.path.join(ARTIFACTS, "box-error.png"))
        self.dismiss(q, alert)

    def test_no_server_asks_to_check_the_connection(self):
        q, main = self.start()  # nothing listens on port 25 in this namespace
        self.select_recipient(q, main, "a@sms.example")
        click(button(main, "Send"))
        alert = q.alert()
        self.assertIn("Please check your Internet connection.\nNothing answers on port 25 of the server; check the port.",
                      self.alert_texts(alert))
        self.check_box(q, alert, "Internet Connection Status", "Warning")
        self.dismiss(q, alert)

    def test_send_without_recipient(self):
        q, main = self.start()
        click(button(main, "Send"))
        alert = q.alert()
        self.assertIn("No Recipient Selected!", self.alert_texts(alert))
        self.check_box(q, alert, "Recipient Selection Error", "Warning")
        self.dismiss(q, alert)

    def test_a_line_in_another_encoding_shows_marked_and_is_not_sent(self):
        outdir = tempfile.mkdtemp(prefix="quillo-sink-")
        self.addCleanup(shutil.rmtree, outdir, True)
        self.serve([sys.executable, SINK, outdir, "--port", "25"])
        with open(os.path.join(self.folder, "recipients.txt"), "wb") as f:
            f.write(b"m\xfcller@sms.example\n")
        q, main = self.start()
        self.select_recipient(q, main, "m\ufffdller@sms.example")
        click(button(main, "Send"))
        alert = q.alert()
        self.assertTrue(any("not valid UTF-8" in t for t in self.alert_texts(alert)), self.alert_texts(alert))
        self.check_box(q, alert, "Recipient Selection Error", "Warning")
        self.dismiss(q, alert)
        self.assertEqual(os.listdir(outdir), [])


class SlowServerTest(GuiTest):
    """The send runs beside the window: a server that takes its time leaves the window answering."""

    def slow_sink(self, command, seconds=3):
        outdir = tempfile.mkdtemp(prefix="quillo-sink-")
        self.addCleanup(shutil.rmtree, outdir, True)
        self.serve([sys.executable, SINK, outdir, "--port", "25", "--delay", command, str(seconds)])
        return outdir

    @staticmethod
    def stored(outdir):
        return sorted(name for name in os.listdir(outdir) if name.endswith(".eml"))

    @staticmethod
    def sessions(outdir):
        path = os.path.join(outdir, "sessions.log")
        return open(path).read().split() if os.path.exists(path) else []

    def status(self, main, prefix):
        """The status line under the message, once it starts with prefix."""
        return wait_for("the status line " + repr(prefix), lambda: next(
            (acc for acc in walk(main) if acc.getRoleName() == "label" and acc.name.startswith(prefix)), None))

    def test_keys_during_a_slow_send_neither_send_again_nor_close_the_report(self):
        outdir = self.slow_sink("mail")
        q, main = self.start()
        self.select_recipient(q, main, "b@sms.example")
        self.compose(q, main, "Slow", ["only once"])
        send = button(main, "Send")
        grab_focus(send, "Send")
        q.key("Return")  # presses Send; the focus stays on it as it becomes Cancel
        self.status(main, "Sending\u2026")
        q.key("Return")  # neither Send again nor Cancel, nor an answer to the report to come
        q.key("Return")
        alert = q.alert()
        self.assertIn("SMS Sent!", self.alert_texts(alert))
        time.sleep(1)
        self.assertFalse(closed(alert), "a key typed during the send closed the report")
        self.dismiss(q, alert)
        self.assertEqual(self.stored(outdir), ["1.eml"])
        self.assertEqual(button(main, "Send").name, "Send")

    def cancel_a_slow_send(self, how):
        outdir = self.slow_sink("mail")
        q, main = self.start()
        self.select_recipient(q, main, "b@sms.example")
        self.compose(q, main, "Never", ["cancelled"])
        click(button(main, "Send"))
        # While the server holds its reply, the window tells how the send goes.
        status = self.status(main, "Sending\u2026")
        self.assertTrue(status.getState().contains(pyatspi.STATE_SHOWING))
        for field in (1001, 1002, 1006):
            self.assertFalse(control(main, field).getState().contains(pyatspi.STATE_SENSITIVE), field)
        for name in ("Reload", "Add recipient\u2026"):
            self.assertFalse(button(main, name).getState().contains(pyatspi.STATE_SENSITIVE), name)
        cancel = button(main, "Cancel")
        if how == "Esc":
            q.focus("Quillo")
            started = time.monotonic()
            q.key("Escape")
        else:
            q.screenshot("Quillo", os.path.join(ARTIFACTS, "main-window-sending.png"))
            xdo("mousemove", "0", "0")  # Cancel is where Send was: a move onto the same spot never ends
            started = time.monotonic()
            click(cancel)
        alert = q.alert()
        # Within the server's delay: the cancel, not the server, ended the send.
        self.assertLess(time.monotonic() - started, 2.0)
        self.assertIn("Sending cancelled.", self.alert_texts(alert))
        self.check_box(q, alert, "SMS Sending Status Report", "Information")
        self.dismiss(q, alert)
        wait_for("the server to see the connection closed", lambda: self.sessions(outdir) == ["open", "closed"])
        time.sleep(3)  # the server's delay is over: no message came after all
        self.assertEqual(self.stored(outdir), [])
        # The window is as before the send, the text still unsent.
        self.assertEqual(button(main, "Send").name, "Send")
        self.assertTrue(control(main, 1002).getState().contains(pyatspi.STATE_SENSITIVE))
        self.assertEqual(text(control(main, 1002, "text")), "cancelled")

    def test_the_window_answers_during_a_slow_send_and_cancel_ends_it(self):
        self.cancel_a_slow_send("the Cancel button")

    def test_esc_cancels_a_slow_send(self):
        self.cancel_a_slow_send("Esc")

    def test_a_slow_reply_to_the_message_still_reports_sent(self):
        outdir = self.slow_sink("data")
        q, main = self.start()
        self.select_recipient(q, main, "a@sms.example")
        click(button(main, "Send"))
        self.status(main, "Sending\u2026")
        alert = q.alert()
        self.assertIn("SMS Sent!", self.alert_texts(alert))
        self.check_box(q, alert, "SMS Sending Status Report", "Information")
        self.dismiss(q, alert)
        self.assertEqual(self.stored(outdir), ["1.eml"])
        wait_for("the QUIT after the report", lambda: self.sessions(outdir) == ["open", "closed"])

    def sensitive(self, acc):
        return acc.getState().contains(pyatspi.STATE_SENSITIVE)

    def start_slow_test(self, q, dialog):
        """Presses Test against a server that holds its reply to HELO; returns the status line and
        the one Cancel that can be pressed (the dialog's own is greyed, with every other control)."""
        click(button(dialog, "Test"))
        status = self.status(dialog, "Connecting to 127.0.0.1\u2026")
        self.assertTrue(status.getState().contains(pyatspi.STATE_SHOWING))
        for field in (1004, 1005, 1020, 1021, 1022, 1023, 1024):
            self.assertFalse(self.sensitive(control(dialog, field)), field)
        self.assertFalse(self.sensitive(button(dialog, "OK")))
        cancels = [acc for acc in walk(dialog) if acc.getRoleName() == "push button" and acc.name == "Cancel"]
        self.assertEqual([self.sensitive(acc) for acc in cancels].count(True), 1, "one Cancel to press")
        return status, next(acc for acc in cancels if self.sensitive(acc))

    def test_the_settings_test_runs_beside_the_dialog(self):
        outdir = self.slow_sink("helo")
        q, main = self.start()
        dialog = self.open_settings(q)
        q.screenshot("E-mail to SMS Settings", os.path.join(ARTIFACTS, "settings-before-test.png"))

        # Cancel ends it at once, with no box; the dialog is as before.
        status, cancel = self.start_slow_test(q, dialog)
        q.screenshot("E-mail to SMS Settings", os.path.join(ARTIFACTS, "settings-testing.png"))
        xdo("mousemove", "0", "0")  # Cancel is where Test was: a move onto the same spot never ends
        started = time.monotonic()
        click(cancel)
        wait_for("the Test button back", lambda: has(dialog, "push button", "Test"))
        self.assertLess(time.monotonic() - started, 2.0)
        self.assertEqual(status.name, "")
        self.assertTrue(self.sensitive(control(dialog, 1004)))
        self.assertTrue(self.sensitive(button(dialog, "OK")))
        wait_for("the server to see the connection closed", lambda: self.sessions(outdir) == ["open", "closed"])
        self.assertFalse(any(acc is not None and acc.getRoleName() == "alert" for acc in q.app()))

        # Esc cancels too, and leaves the dialog open.
        self.start_slow_test(q, dialog)
        q.focus("E-mail to SMS Settings")
        q.key("Escape")
        wait_for("the Test button back", lambda: has(dialog, "push button", "Test"))
        self.assertTrue(dialog.getState().contains(pyatspi.STATE_SHOWING))

        # Left to run, it reports when the server has answered; the box takes the focus.
        self.start_slow_test(q, dialog)
        alert = q.alert()
        # The box wraps a long line where it must; what it says is the same.
        self.assertIn("The test passed: 127.0.0.1 answered on port 25 with no encryption.",
                      [" ".join(text.split()) for text in self.alert_texts(alert)])
        self.check_box(q, alert, "Test", "Information")
        self.wait_ready(alert)
        self.assertEqual(status.name, "")
        self.dismiss(q, alert)

        # Closing the dialog while a Test runs cancels it first; nothing is saved.
        self.start_slow_test(q, dialog)
        q.focus("E-mail to SMS Settings")
        q.key("alt+F4")
        wait_closed(dialog, "the dialog")
        wait_for("the server to see every connection closed", lambda: self.sessions(outdir).count("closed") == 4)
        self.assertEqual(self.read_settings(), self.settings.encode())
        self.assertFalse(any(acc is not None and acc.getRoleName() == "alert" for acc in q.app()))
        # The window goes on.
        q.focus("Quillo")
        q.key("Escape")
        self.assertEqual(q.wait_exit(), 0)

    def test_closing_the_window_during_a_send_cancels_it_first(self):
        outdir = self.slow_sink("mail")
        q, main = self.start()
        self.select_recipient(q, main, "b@sms.example")
        self.compose(q, main, "Gone", ["closing"])
        click(button(main, "Send"))
        self.status(main, "Sending\u2026")
        click(button(main, "Close"))
        alert = q.alert()  # the text was not sent: the usual question
        self.assertIn("Discard the unsent message?", self.alert_texts(alert))
        wait_for("the server to see the connection closed", lambda: self.sessions(outdir) == ["open", "closed"])
        self.answer(alert, "Yes")
        self.assertEqual(q.wait_exit(), 0)
        self.assertEqual(self.stored(outdir), [])


class KeyboardTest(GuiTest):
    def test_the_81st_character_cannot_be_typed(self):
        q, main = self.start()
        q.focus("Quillo")
        message = control(main, 1002, "text")
        grab_focus(message, "the Message field")
        q.type("x" * 80)
        q.type("yz")
        self.assertEqual(text(message), "x" * 80)
        q.key("BackSpace")
        q.type("ab")
        self.assertEqual(text(message), "x" * 79 + "a")

    def test_closing_with_unsent_text_asks_and_no_keeps_it(self):
        q, main = self.start()
        q.focus("Quillo")
        message = control(main, 1002, "text")
        grab_focus(message, "the Message field")
        q.type("unsent")
        q.key("Escape")
        alert = q.alert()
        self.assertIn("Discard the unsent message?", self.alert_texts(alert))
        self.check_box(q, alert, "Quillo", "Question")
        q.screenshot("Quillo", os.path.join(ARTIFACTS, "box-question.png"), newest=True)
        self.answer(alert, "No")
        self.assertEqual(text(message), "unsent")
        self.assertIsNone(q.proc.poll())
        q.focus("Quillo")
        q.key("Escape")
        self.answer(q.alert(), "Yes")
        self.assertEqual(q.wait_exit(), 0)

    def test_enter_in_subject_or_message_activates_close(self):
        for field in (1001, 1002):
            with self.subTest(field=field):
                q, main = self.start()
                q.focus("Quillo")
                grab_focus(control(main, field, "text"), "the field")
                q.type("s")
                q.key("Return")
                # No is the default: Enter again keeps the text; Yes closes.
                alert = q.alert()
                self.wait_ready(alert)
                self.assertTrue(button(alert, "No").getState().contains(pyatspi.STATE_FOCUSED))
                q.key("Return")
                wait_closed(alert, "the box")
                self.assertIsNone(q.proc.poll())
                q.focus("Quillo")
                q.key("Return")
                self.answer(q.alert(), "Yes")
                self.assertEqual(q.wait_exit(), 0)

    def test_focus_comes_back_after_about_from_the_window_menu(self):
        q, main = self.start()
        q.focus("Quillo")
        subject = control(main, 1001, "text")
        wait_for("the Subject field to have the focus", lambda: subject.getState().contains(pyatspi.STATE_FOCUSED))
        # A right click on the window's background.
        x, y, w, h = main.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdo("mousemove", "--sync", str(x + w - 8), str(y + h - 8))
        xdo("click", "3")
        item = wait_for("the window menu", lambda: next(
            (acc for acc in walk(q.app()) if acc.getRoleName() == "menu item" and acc.name == "About Quillo..."
             and acc.getState().contains(pyatspi.STATE_SHOWING)), None))
        click(item)
        about = q.window("About Quillo")
        q.key("Escape")
        wait_closed(about, "the About box")
        wait_for("the focus back on the Subject field", lambda: subject.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertEqual(q.criticals(), [])  # the menu opened under the accessibility bus without a warning
        q.key("Escape")  # the keyboard works at once: Esc ends the program
        self.assertEqual(q.wait_exit(), 0)

    def test_the_open_list_takes_enter_and_esc(self):
        q, main = self.start()
        q.focus("Quillo")
        combo = control(main, 1006, "combo box")
        grab_focus(combo, "the list")

        def shown():
            return set(xdo("search", "--onlyvisible", "--pid", str(q.proc.pid), "--name", "").split())
        closed = shown()
        for keys, chosen in ((("Down", "Return"), "a@sms.example"),  # Enter takes the entry
                             (("Down", "Escape"), "a@sms.example")):  # Esc closes the list, choice kept
            q.key("alt+Down")
            wait_for("the list to drop down", lambda: shown() - closed)
            q.key(*keys)
            wait_for("the list to close", lambda: not shown() - closed)
            # Neither key reached the window: it is still open, with the entry chosen.
            wait_for("%r chosen" % chosen, lambda: combo.description == chosen)
            self.assertIsNone(q.proc.poll())
        q.key("Escape")  # the list closed, Esc is the window's again
        self.assertEqual(q.wait_exit(), 0)

    def test_tab_order_follows_the_template(self):
        q, main = self.start()
        q.focus("Quillo")
        subject = control(main, 1001, "text")
        wait_for("the Subject field to have the focus", lambda: subject.getState().contains(pyatspi.STATE_FOCUSED))
        # Edits and the list are named by their labels for assistive technology.
        self.assertEqual([control(main, i, r).name for i, r in ((1006, "combo box"), (1001, "text"), (1002, "text"))],
                         ["To", "Subject", "Message"])
        order = [(1002, "text"), ("Send",), ("Close",), (1006, "combo box"), ("Reload",), ("Add recipient\u2026",),
                 (1001, "text")]
        for stop in order:
            q.key("Tab")
            acc = button(main, stop[0]) if len(stop) == 1 else control(main, *stop)
            wait_for("the focus on %s" % (stop,), lambda: acc.getState().contains(pyatspi.STATE_FOCUSED) or any(
                c.getState().contains(pyatspi.STATE_FOCUSED) for c in walk(acc)))


class SettingsTest(GuiTest):
    def test_settings_dialog_saves(self):
        q, main = self.start()
        dialog = self.open_settings(q)
        server = control(dialog, 1004, "text")
        sender = control(dialog, 1005, "text")
        self.assertEqual((text(server), text(sender)), ("127.0.0.1", "me@example.org"))
        wait_for("the SMTP server field to have the focus", lambda: server.getState().contains(pyatspi.STATE_FOCUSED))
        q.key("ctrl+a")
        q.type("mail.example.net")
        q.key("Tab", "ctrl+a")
        q.type("new@example.org")
        q.screenshot("E-mail to SMS Settings", os.path.join(ARTIFACTS, "settings-dialog.png"))
        q.key("Return")
        wait_closed(dialog, "the dialog")
        self.assertEqual(self.read_settings(), b"new@example.org mail.example.net")
        # The next run of the command reads the file again.
        dialog = self.open_settings(q)
        self.assertEqual(text(control(dialog, 1004, "text")), "mail.example.net")
        q.key("Escape")
        self.assertEqual(q.criticals(), [])  # the menu bar's menus opened without a warning

    def test_blank_setting_is_refused_and_cancel_writes_nothing(self):
        q, main = self.start()
        dialog = self.open_settings(q)
        grab_focus(control(dialog, 1005, "text"), "the From field")
        q.key("ctrl+a", "BackSpace", "Return")
        alert = q.alert()
        self.assertIn("Settings cannot be blank!", self.alert_texts(alert))
        wait_for("the title Error", lambda: q.has_window("Error"))
        self.dismiss(q, alert)
        self.assertTrue(dialog.getState().contains(pyatspi.STATE_SHOWING))
        q.focus("E-mail to SMS Settings")
        q.key("Escape")
        wait_closed(dialog, "the dialog")
        self.assertEqual(self.read_settings(), self.settings.encode())
        # The main window is still there and Esc ends the program.
        q.focus("Quillo")
        q.key("Escape")
        self.assertEqual(q.wait_exit(), 0)


    def test_from_with_a_name_is_kept_apart_and_anything_else_is_refused(self):
        outdir = tempfile.mkdtemp(prefix="quillo-sink-")
        self.addCleanup(shutil.rmtree, outdir, True)
        self.serve([sys.executable, SINK, outdir, "--port", "25"])
        q, main = self.start()
        dialog = self.open_settings(q)
        sender = control(dialog, 1005, "text")

        def type_from(typed):
            q.focus("E-mail to SMS Settings")
            grab_focus(sender, "the From field")
            q.key("ctrl+a")
            q.type(typed)
            q.key("Return")

        for typed in ("not an address", "Jo Smith me@example.org"):
            type_from(typed)
            alert = q.alert()
            texts = self.alert_texts(alert)
            reason = 'The From address cannot be used:\n"%s" is not an address: it holds a space.' % typed
            self.assertTrue(any(t.startswith(reason) for t in texts), texts)
            self.check_box(q, alert, "Error", "Warning")
            self.dismiss(q, alert)
            self.assertTrue(dialog.getState().contains(pyatspi.STATE_SHOWING))
            self.assertEqual(self.read_settings(), self.settings.encode())  # nothing saved

        # The name goes apart, so that the first word stays the address and the second the server.
        type_from("Jo Smith <me@example.org>")
        wait_closed(dialog, "the dialog")
        self.assertEqual(self.read_settings(), b"me@example.org 127.0.0.1\nfrom_full_name Jo Smith\n")
        dialog = self.open_settings(q)
        self.assertEqual(text(control(dialog, 1005, "text")), "Jo Smith <me@example.org>")
        q.key("Escape")
        wait_closed(dialog, "the dialog")

        # The From header shows the name; the envelope has the address alone.
        self.send(q, main)
        with open(os.path.join(outdir, "1.env")) as f:
            self.assertEqual(f.read().splitlines()[0], "from me@example.org")
        with open(os.path.join(outdir, "1.eml"), "rb") as f:
            sent = email.message_from_binary_file(f, policy=email.policy.default)
        self.assertEqual(email.utils.parseaddr(sent["From"]), ("Jo Smith", "me@example.org"))


NODE_SERVER = os.path.join(HERE, "..", "..", "smtp", "node", "smtp_server.js")
MAKE_CERTS = os.path.join(HERE, "..", "..", "support", "make_test_certs.sh")
USER, PASSWORD = "me@example.org", "app pass word"


class AccountTest(GuiTest):
    """An account with STARTTLS and a login: npm's smtp-server with a certificate made for the run,
    and a keyring of the test's own on the session bus."""

    def setUp(self):
        super().setUp()
        certs = self.make_folder("quillo-certs-")
        subprocess.run(["bash", MAKE_CERTS, certs], check=True, stdout=subprocess.DEVNULL)
        self.trust = os.path.join(certs, "ca.pem")
        self.out = self.make_folder("quillo-node-")
        proc = subprocess.Popen(["node", NODE_SERVER, "--tls", "starttls", "--cert", os.path.join(certs, "server.pem"),
                                 "--key", os.path.join(certs, "server.key"), "--user", USER, "--password", PASSWORD,
                                 "--out", self.out], cwd=os.path.dirname(NODE_SERVER),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(end_process, proc, proc.stdin.close)
        self.addCleanup(proc.stdout.close)
        line = proc.stdout.readline().decode()
        self.assertTrue(line.startswith("port "), line)
        self.port = int(line.split()[1])
        keyring = start_keyring(self.make_folder("quillo-keyring-"))
        self.addCleanup(end_process, keyring, keyring.terminate)

    def make_folder(self, prefix):
        folder = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def secret_tool(self, *args, stdin=None):
        return subprocess.run(["secret-tool", *args], input=stdin, capture_output=True, text=True).stdout

    def write_settings(self, text):
        with open(os.path.join(self.folder, "quillo.cfg"), "w") as f:
            f.write(text)

    def received(self):
        """What the server read, as (inside TLS, text) pieces."""
        with open(os.path.join(self.out, "received.log")) as f:
            return [(kind == "tls", bytes.fromhex(data)) for kind, data in (line.split() for line in f)]

    def assert_sent_over_tls_after_login(self, count=1):
        env = os.path.join(self.out, "%d.env" % count)
        wait_for("message %d at the server" % count, lambda: os.path.exists(env))
        with open(env) as f:
            self.assertEqual(f.read().splitlines(),
                             ["from me@example.org", "rcpt a@sms.example", "rcpt me@example.org", "user " + USER,
                              "secure yes"])
        pieces = self.received()
        self.assertFalse(any(b"AUTH" in text for secure, text in pieces if not secure), pieces)
        self.assertTrue(any(text.startswith(b"AUTH PLAIN") for secure, text in pieces if secure), pieces)

    def test_account_set_in_settings_sends_over_starttls_after_login(self):
        self.write_settings("me@example.org localhost\ntls_trust_file %s\n" % self.trust)
        q, main = self.start()
        dialog = self.open_settings(q)
        port = control(dialog, 1021, "text")
        grab_focus(port, "the port field")
        q.key("ctrl+a")
        q.type(str(self.port))
        security = control(dialog, 1022, "combo box")
        grab_focus(security, "the security list")
        q.type("S")  # typing a letter picks the entry it starts: STARTTLS
        wait_for("STARTTLS to be chosen", lambda: security.description == "STARTTLS")
        grab_focus(control(dialog, 1023, "text"), "the user name field")
        q.type(USER)
        grab_focus(control(dialog, 1024), "the password field")
        q.type(PASSWORD)
        q.screenshot("E-mail to SMS Settings", os.path.join(ARTIFACTS, "settings-account.png"))
        click(button(dialog, "Test"))
        alert = q.alert()
        # The box wraps a long line where it must; what it says is the same.
        self.assertIn("The test passed: localhost answered on port %d with STARTTLS, and accepted the login of %s."
                      % (self.port, USER), [" ".join(text.split()) for text in self.alert_texts(alert)])
        self.dismiss(q, alert)
        click(button(dialog, "OK"))
        wait_closed(dialog, "the dialog")

        self.assertEqual(self.read_settings().decode(),
                         "me@example.org localhost\nport %d\ntls on\ntls_trust_file %s\nauth on\nuser %s\n"
                         % (self.port, self.trust, USER))
        self.assertEqual(self.secret_tool("lookup", "host", "localhost", "service", "smtp", "user", USER), PASSWORD)
        # The saved account is the one the next Send of this run uses.
        self.send(q, main)
        self.assert_sent_over_tls_after_login()

    def test_a_password_no_keyring_holds_is_asked_for_once(self):
        self.write_settings("me@example.org localhost\nport %d\ntls on\ntls_trust_file %s\nauth on\nuser %s\n"
                            % (self.port, self.trust, USER))
        q, main = self.start()
        self.select_recipient(q, main, "a@sms.example")
        click(button(main, "Send"))
        asked = q.window("SMTP Password", "dialog|frame")
        self.assertIn("Password for %s at localhost:" % USER, [acc.name for acc in walk(asked)])
        q.focus("SMTP Password")
        grab_focus(control(asked, 1031), "the password field")
        q.type(PASSWORD)
        q.key("Return")
        alert = q.alert()
        self.assertIn("SMS Sent!", self.alert_texts(alert))
        self.dismiss(q, alert)
        self.assert_sent_over_tls_after_login()
        self.send(q, main)  # kept for the run: not asked again
        self.assert_sent_over_tls_after_login(2)
        self.assertEqual(self.secret_tool("lookup", "host", "localhost", "service", "smtp", "user", USER), "")

    def answer_keyring_prompt(self, unlock):
        prompt = wait_for("the keyring's prompt", lambda: next(
            (w for app in pyatspi.Registry.getDesktop(0) if app is not None and app.name == "gcr-prompter"
             for w in app if w is not None and w.getState().contains(pyatspi.STATE_SHOWING)), None))
        if unlock:
            window = wait_for("its X window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % prompt.name],
                capture_output=True, text=True).stdout.split())[0]
            subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
            Quillo.type(KEYRING_PASSWORD.decode())
            xdo("key", "Return")
        else:
            click(button(prompt, "Cancel"))
        wait_closed(prompt, "the prompt")

    def empty_the_password_and_save(self, q, dialog):
        field = control(dialog, 1024)
        lock_keyring()
        grab_focus(field, "the password field")
        q.key("ctrl+a", "BackSpace")
        click(button(dialog, "OK"))
        return dialog

    def entries(self):
        listed = self.secret_tool("search", "--all", "host", "localhost", "service", "smtp", "user", USER)
        return sorted(re.findall(r"^label = (.*)$", listed, re.M))

    def test_clearing_removes_only_the_programs_own_entry_and_a_locked_keyring_says_so(self):
        """Clearing the password in Settings, with another program's entry for the account beside the
        program's own, and the keyring locked under the dialog; its prompt is gcr's, on the display."""
        self.write_settings("me@example.org localhost\nport %d\ntls on\ntls_trust_file %s\nauth on\nuser %s\n"
                            % (self.port, self.trust, USER))
        self.secret_tool("store", "--label=msmtp", "host", "localhost", "service", "smtp", "user", USER,
                         stdin="msmtp's password")
        label = "SMTP password for %s at localhost" % USER
        self.secret_tool("store", "--label=" + label, "host", "localhost", "service", "smtp", "user", USER,
                         "xdg:schema", "org.example.quillo.SmtpPassword", stdin=PASSWORD)
        q, main = self.start()

        # Locked under the dialog, and its prompt dismissed: nothing is removed, and the box says why.
        dialog = self.empty_the_password_and_save(q, self.open_settings(q))
        self.answer_keyring_prompt(unlock=False)
        alert = q.alert()
        self.assertIn("The keyring is locked, so the password stays in it.", self.alert_texts(alert))
        self.dismiss(q, alert)
        wait_closed(dialog, "the dialog")
        self.assertEqual(self.entries(), [label, "msmtp"])

        # Unlocked through the prompt: as the dialog opens (to show the password), and again when
        # the emptied field is saved, which removes the program's own entry and no other.
        q.focus("Quillo")
        q.key("alt+c")
        q.key("s")
        self.answer_keyring_prompt(unlock=True)
        dialog = q.window("E-mail to SMS Settings", "dialog|frame")
        q.focus("E-mail to SMS Settings")
        self.empty_the_password_and_save(q, dialog)
        self.answer_keyring_prompt(unlock=True)
        wait_closed(dialog, "the dialog")
        self.assertEqual(self.entries(), ["msmtp"])
        self.assertFalse(any(acc is not None and acc.getRoleName() == "alert" for acc in q.app()))


class PhoneTest(GuiTest):
    """Writing for a phone: the counting Message field, named recipients, Add recipient, and the
    question before a gateway that no longer delivers."""
    recipients = "b@sms.example\r\nOld Phone <5551234567@txt.att.net>\r\n"

    def sink(self):
        outdir = tempfile.mkdtemp(prefix="quillo-sink-")
        self.addCleanup(shutil.rmtree, outdir, True)
        self.serve([sys.executable, SINK, outdir, "--port", "25"])
        return outdir

    def read_recipients(self):
        with open(os.path.join(self.folder, "recipients.txt"), "rb") as f:
            return f.read()

    def open_add_recipient(self, q, main):
        q.focus("Quillo")
        click(button(main, "Add recipient\u2026"))
        dialog = q.window("Add Recipient", "dialog|frame")
        q.focus("Add Recipient")
        return dialog

    def choose_gateway(self, q, dialog, typed, name):
        """Types the gateway's name into its list, as a user searches it, until name shows."""
        gateways = control(dialog, 1042, "combo box")
        grab_focus(gateways, "the gateway list")
        q.type(typed)
        wait_for("%r chosen" % name, lambda: gateways.description.startswith(name))

    def test_the_line_under_the_message_counts_as_the_user_types(self):
        q, main = self.start()
        count, sms = control(main, 1014, "label"), control(main, 1015, "label")
        self.assertEqual((count.name, sms.name), ("0 / 80", "1 SMS (GSM 7-bit)"))
        self.compose(q, main, "Hi", ["Meet me at the station"])
        wait_for("the count", lambda: (count.name, sms.name) == ("22 / 80", "1 SMS (GSM 7-bit)"))
        q.screenshot("Quillo", os.path.join(ARTIFACTS, "message-counter.png"))
        # A letter outside the GSM alphabet (zhe) makes the text Unicode; typed by its code, as the
        # toolkit's input takes it, so no key needs to be mapped for it first.
        q.type(" ")
        q.key("ctrl+shift+u", "4", "3", "6", "space")
        wait_for("the Unicode count", lambda: (count.name, sms.name) == ("24 / 80", "Unicode: 1 SMS of 70 characters"))
        q.type("a" * 47)
        wait_for("two SMS", lambda: (count.name, sms.name) == ("71 / 80", "Unicode: 2 SMS of 67 characters each"))
        q.screenshot("Quillo", os.path.join(ARTIFACTS, "message-counter-two-sms.png"))
        q.key("BackSpace")
        wait_for("one SMS again", lambda: (count.name, sms.name) == ("70 / 80", "Unicode: 1 SMS of 70 characters"))

    def test_add_recipient_appends_the_line_and_sends_to_it(self):
        outdir = self.sink()
        before = self.read_recipients()
        q, main = self.start()
        dialog = self.open_add_recipient(q, main)
        name = control(dialog, 1040, "text")
        wait_for("the name field to have the focus", lambda: name.getState().contains(pyatspi.STATE_FOCUSED))
        q.type("Jo Smith")
        q.key("Tab")
        q.type("+49 (170) 1234-5678")
        self.choose_gateway(q, dialog, "SMSG", "SMSGate")
        address = control(dialog, 1044, "label")
        wait_for("the address", lambda: address.name == "4917012345678@smtp.sms-gate.app")
        self.assertIn("Log in with SMTP AUTH PLAIN", control(dialog, 1043, "label").name)
        q.screenshot("Add Recipient", os.path.join(ARTIFACTS, "add-recipient.png"))
        click(button(dialog, "OK"))
        wait_closed(dialog, "the dialog")

        # The file keeps what it held byte for byte, the new line at its end, ended as its lines are.
        self.assertEqual(self.read_recipients(), before + b"Jo Smith <4917012345678@smtp.sms-gate.app>\r\n")
        combo = control(main, 1006, "combo box")
        wait_for("the new entry chosen", lambda: combo.description == "Jo Smith, 4917012345678@smtp.sms-gate.app")
        q.screenshot("Quillo", os.path.join(ARTIFACTS, "named-recipient.png"))

        click(button(main, "Send"))
        alert = q.alert()
        self.assertIn("SMS Sent!", self.alert_texts(alert))
        self.dismiss(q, alert)
        with open(os.path.join(outdir, "1.env")) as f:
            self.assertEqual(f.read().splitlines(),
                             ["from me@example.org", "rcpt 4917012345678@smtp.sms-gate.app", "rcpt me@example.org"])
        with open(os.path.join(outdir, "1.eml"), "rb") as f:
            mail = email.message_from_bytes(f.read(), policy=email.policy.default)
        self.assertEqual(email.utils.getaddresses([mail["To"]]), [("Jo Smith", "4917012345678@smtp.sms-gate.app")])

    def test_add_recipient_refuses_a_wrong_digit_count_and_shows_the_users_gateway(self):
        with open(os.path.join(self.folder, "gateways.txt"), "w") as f:
            f.write('gateway google-fi "Google Fi" US "{number}@fi.example" national:10 unknown '
                    'retired:2024-01-05 "Moved to fi.example."\n')
        before = self.read_recipients()
        q, main = self.start()
        dialog = self.open_add_recipient(q, main)
        grab_focus(control(dialog, 1041, "text"), "the number field")
        q.type("555 123")
        self.choose_gateway(q, dialog, "Goo", "Google Fi")
        gateways = control(dialog, 1042, "combo box")
        self.assertEqual(gateways.description, "Google Fi \u00b7 US \u00b7 retired")
        self.assertEqual(control(dialog, 1043, "label").name,
                         "Retired: stopped delivering on 5 January 2024. Moved to fi.example.")
        address = control(dialog, 1044, "label")
        wait_for("the refusal", lambda: address.name == "Google Fi needs a number of 10 digits; this one has 6.")
        click(button(dialog, "OK"))
        alert = q.alert()
        self.assertIn("Google Fi needs a number of 10 digits; this one has 6.", self.alert_texts(alert))
        self.check_box(q, alert, "Add Recipient", "Warning")
        self.dismiss(q, alert)
        self.assertTrue(dialog.getState().contains(pyatspi.STATE_SHOWING))
        # The address follows the number as it is mended.
        q.focus("Add Recipient")
        grab_focus(control(dialog, 1041, "text"), "the number field")
        q.key("End")
        q.type("4567")
        wait_for("the address", lambda: address.name == "5551234567@fi.example")
        q.focus("Add Recipient")
        q.key("Escape")
        wait_closed(dialog, "the dialog")
        self.assertEqual(self.read_recipients(), before)

    def test_a_retired_gateway_is_asked_about_and_no_sends_nothing(self):
        outdir = self.sink()
        q, main = self.start()
        self.select_recipient(q, main, "Old Phone, 5551234567@txt.att.net")
        click(button(main, "Send"))
        alert = q.alert()
        # The box breaks its long line where it likes.
        self.assertIn("This gateway stopped delivering on 17 June 2025. Send anyway?",
                      [" ".join(t.split()) for t in self.alert_texts(alert)])
        self.check_box(q, alert, "AT&T (SMS)", "Question")
        self.wait_ready(alert)
        self.assertTrue(button(alert, "No").getState().contains(pyatspi.STATE_FOCUSED))  # No is the default
        q.screenshot("AT&T (SMS)", os.path.join(ARTIFACTS, "retired-gateway.png"))
        self.answer(alert, "No")
        self.assertEqual(os.listdir(outdir), [])  # the server saw no connection

        click(button(main, "Send"))
        self.answer(q.alert(), "Yes")
        alert = q.alert()
        self.assertIn("SMS Sent!", self.alert_texts(alert))
        self.dismiss(q, alert)
        with open(os.path.join(outdir, "1.env")) as f:
            self.assertEqual(f.read().splitlines()[1], "rcpt 5551234567@txt.att.net")


class StartupTest(GuiTest):
    def test_missing_settings_file_is_reported_and_the_window_opens(self):
        os.remove(os.path.join(self.folder, "quillo.cfg"))
        q = Quillo(self.folder)
        self.addCleanup(q.stop)
        alert = q.alert()
        self.assertIn("Error opening config file", self.alert_texts(alert))
        wait_for("the title Error", lambda: q.has_window("Error"))
        self.dismiss(q, alert)
        q.main_window()

    def test_a_password_line_is_warned_of_once(self):
        with open(os.path.join(self.folder, "quillo.cfg"), "a") as f:
            f.write("\npassword secret\n")
        q = Quillo(self.folder)
        self.addCleanup(q.stop)
        alert = q.alert()
        self.assertTrue(any(t.startswith("quillo.cfg holds a password line, which Quillo never reads")
                            for t in self.alert_texts(alert)), self.alert_texts(alert))
        self.check_box(q, alert, "Password", "Information")
        self.dismiss(q, alert)
        q.main_window()

    def test_settings_made_after_a_missing_file_take_effect_at_the_next_send(self):
        os.remove(os.path.join(self.folder, "quillo.cfg"))
        outdir = tempfile.mkdtemp(prefix="quillo-sink-")
        self.addCleanup(shutil.rmtree, outdir, True)
        self.serve([sys.executable, SINK, outdir, "--port", "25"])
        q = Quillo(self.folder)
        self.addCleanup(q.stop)
        self.dismiss(q, q.alert())  # "Error opening config file"
        main = q.main_window()
        q.focus("Quillo")
        q.key("alt+c")
        q.key("s")
        self.dismiss(q, q.alert())  # the Settings dialog reads the missing file too
        dialog = q.window("E-mail to SMS Settings", "dialog|frame")
        q.focus("E-mail to SMS Settings")
        grab_focus(control(dialog, 1004, "text"), "the SMTP server field")
        q.type("127.0.0.1")
        grab_focus(control(dialog, 1005, "text"), "the From field")
        q.type("me@example.org")
        q.key("Return")
        wait_closed(dialog, "the dialog")
        self.send(q, main)
        with open(os.path.join(outdir, "1.env")) as f:
            self.assertEqual(f.read().splitlines()[0], "from me@example.org")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2, warnings="ignore")
