#!/usr/bin/python3
"""The wide-area report: one whole send per process, as users run it, over a link with a round trip
of its own, against Debian's Postfix; quillo-send beside msmtp, curl and swaks, in this one run.

Usage: wan_report.py BUILD_DIR [--rtt-ms MS] [--runs N] [--no-chunking]
       (scripts/bench.sh runs it in a network namespace of its own: tests/support/run_in_netns.sh)

Postfix (tests/support/postfix/) listens on 25 (no login), 587 (STARTTLS, then AUTH PLAIN) and 465
(TLS from the start, then AUTH PLAIN) with a certificate made for the run; a proxy on the
namespace's loopback (tests/support/delay_proxy.py) holds every chunk RTT/2 each way (default RTT
50 ms). The proxy accepts connections at once, so TCP's own handshake, which a real link adds to
every client alike, is not in the figures. Each client sends the same message to two recipients
on each path, in turns, one warm-up round and then N timed rounds (default 5). The report gives
per path the median time of one send in round trips, the client's flights per send as the proxy
counted them (in brackets, where they differ, how many of them the server answered: the round
trips waited for), and the client's own CPU time (user + system) per plain send beside curl's.
--no-chunking takes CHUNKING out of Postfix's reply to EHLO.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SUPPORT = os.path.join(ROOT, "tests", "support")
sys.path[:0] = [SUPPORT, os.path.join(SUPPORT, "postfix")]
from delay_proxy import read_log  # noqa: E402
from postfix_fixture import Postfix  # noqa: E402
from report import BENCH_PASSWORD, BENCH_USER, PYTHON, client_commands  # noqa: E402

PATHS = [("port 25, no login", 25, "plain"), ("587 STARTTLS + AUTH PLAIN", 587, "starttls"),
         ("465 TLS + AUTH PLAIN", 465, "tls")]
CLIENTS = [("quillo-send", "Quillo"), ("msmtp", "msmtp"), ("curl", "curl"), ("swaks", "swaks --pipeline")]


class Proxy:
    """tests/support/delay_proxy.py in front of the given ports, for the lifetime of this object."""

    def __init__(self, targets, rtt_ms, log):
        self.log = log
        self.process = subprocess.Popen(
            [PYTHON, os.path.join(SUPPORT, "delay_proxy.py"), "--rtt-ms", str(rtt_ms), "--log", log]
            + ["0=%d" % port for port in targets], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        words = self.process.stdout.readline().split()
        if len(words) != len(targets) + 1 or words[0] != "ready":
            self.stop()
            raise RuntimeError("the delay proxy did not start")
        self.ports = dict(zip(targets, map(int, words[1:])))

    def links(self):
        return read_log(self.log)

    def wait_for_links(self, count, timeout=10):
        deadline = time.monotonic() + timeout
        while len(self.links()) < count and time.monotonic() < deadline:
            time.sleep(0.005)
        return len(self.links()) >= count

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def timed_send(command):
    """(wall seconds, CPU seconds of user + system, exit status, standard error) of one send."""
    with open(command.stdin or os.devnull, "rb") as source:
        start = time.perf_counter()
        child = subprocess.Popen(command.argv, stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 env=command.env)
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)  # reaps it with its own resource usage
        wall = time.perf_counter() - start
    child.stderr.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, child.returncode, err.decode(errors="replace")


def measure(build, folder, rtt_ms, runs, chunking):
    """{(path, client): {"times": [...], "cpu": [...], "flights": [...]}} and the notes of failures."""
    results, notes = {}, []
    server = Postfix(os.path.join(folder, "postfix"), BENCH_USER, BENCH_PASSWORD, chunking=chunking)
    proxy = None
    try:
        server.start()
        proxy = Proxy([port for _, port, _ in PATHS], rtt_ms, os.path.join(folder, "links.log"))
        commands = {}
        for path, port, security in PATHS:
            client_folder = os.path.join(folder, security)
            os.makedirs(client_folder)
            commands[path] = client_commands(build, client_folder, proxy.ports[port], security, server.trust_file)
        failed = set()
        sent = 0
        for round_number in range(runs + 1):  # the first round warms up and is not counted
            for path, _, _ in PATHS:
                # Each round starts with another client, so that none always follows the same one.
                order = CLIENTS[round_number % len(CLIENTS):] + CLIENTS[:round_number % len(CLIENTS)]
                for name, _ in order:
                    command = commands[path][name]
                    if command is None or (path, name) in failed:
                        continue
                    links = len(proxy.links())
                    wall, cpu, status, err = timed_send(command)
                    if status != 0:
                        failed.add((path, name))
                        notes.append("%s on %s failed (exit status %d): %s" % (name, path, status, err.strip()[-300:]))
                        continue
                    sent += 1
                    # The next send starts once this connection has ended at the proxy too.
                    if not proxy.wait_for_links(links + 1):
                        notes.append("the proxy saw no end of %s's connection on %s" % (name, path))
                        continue
                    if round_number == 0:
                        continue
                    result = results.setdefault((path, name), {"times": [], "cpu": [], "flights": []})
                    result["times"].append(wall * 1000.0 / rtt_ms)
                    result["cpu"].append(cpu * 1000.0)
                    link = proxy.links()[-1]
                    result["flights"].append((link["flights"], link["answered"]))
        if not server.wait_for_messages(sent):
            notes.append("Postfix delivered %d of %d messages" % (server.message_count(), sent))
    finally:
        if proxy is not None:
            proxy.stop()
        server.stop()
    return results, notes


def postfix_version():
    result = subprocess.run(["/usr/sbin/postconf", "-dh", "mail_version"], capture_output=True, text=True)
    return result.stdout.strip() or "?"


def most_common_flights(counts):
    (flights, answered), _ = Counter(counts).most_common(1)[0]
    return str(flights) if flights == answered else "%d (%d)" % (flights, answered)


def report(results, notes, rtt_ms, runs, chunking):
    missing = {name for name, _ in CLIENTS if not any((path, name) in results for path, _, _ in PATHS)}
    header = "| path | " + " | ".join(title + (" (not installed)" if name in missing else "")
                                      for name, title in CLIENTS) + " |"
    rule = "|---" * (len(CLIENTS) + 1) + "|"

    def table(cell):
        print(header)
        print(rule)
        for path, _, _ in PATHS:
            cells = [cell(results[(path, name)]) if (path, name) in results else "-" for name, _ in CLIENTS]
            print("| %s | %s |" % (path, " | ".join(cells)))

    print()
    print("Wide-area sends: Postfix %s (CHUNKING %s) in a network namespace of its own, behind a proxy that "
          "holds every chunk %g ms each way; one send per process, in round trips of %g ms (median of %d)"
          % (postfix_version(), "on" if chunking else "off", rtt_ms / 2, rtt_ms, runs))
    print()
    table(lambda r: "%.1f" % statistics.median(r["times"]))
    print()
    print("Client flights per send, as the proxy counted them (in brackets: those the server answered, "
          "where a last flight such as TLS's closing alert waits for nothing):")
    print()
    table(lambda r: most_common_flights(r["flights"]))
    plain = PATHS[0][0]
    ours, curl = results.get((plain, "quillo-send")), results.get((plain, "curl"))
    print()
    cpu = ["%s %.1f ms" % (name, statistics.median(results[(plain, name)]["cpu"]))
           for name, _ in CLIENTS if (plain, name) in results]
    print("Client CPU (user + system) per plain send, median: " + ", ".join(cpu))
    if ours and curl:
        print("quillo-send's CPU per plain send is %.2f of curl's"
              % (statistics.median(ours["cpu"]) / statistics.median(curl["cpu"])))
    for note in notes:
        print("note: " + note)


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(args[0])
    rtt_ms = float(args[args.index("--rtt-ms") + 1]) if "--rtt-ms" in args else 50.0
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5
    chunking = "--no-chunking" not in args
    # A signal ends the report through its clean-up: Postfix and the proxy are stopped.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    folder = tempfile.mkdtemp(prefix="quillo-wan-")
    os.chmod(folder, 0o755)  # Postfix's daemons reach the instance's folder inside
    try:
        results, notes = measure(build, folder, rtt_ms, runs, chunking)
    except RuntimeError as error:
        print("note: the wide-area report did not run: %s" % error)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    report(results, notes, rtt_ms, runs, chunking)
    return 1 if notes else 0


if __name__ == "__main__":
    sys.exit(main())
