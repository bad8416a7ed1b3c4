#!/usr/bin/python3
"""The benchmark report: runs the benchmark programs of a release build and the peers beside
them, in this one run, and prints one table: per figure our value, the peer's, and the ratio.

Usage: report.py BUILD_DIR      (scripts/bench.sh builds BUILD_DIR and runs this)

Where the programs measure a peer themselves (bench_send and bench_tls_send: smtplib; bench_md5:
openssl and Python's hmac; bench_encoders: coreutils base64, Python's base64 and quopri), their
figures are read from their output. This script measures the rest: whole sends as processes beside
curl, against the tests' aiosmtpd sink and, over STARTTLS with AUTH PLAIN, against the tests'
smtp-server with certificates made for the run; quillo-send beside curl and msmtp, one process
per send, plain and over STARTTLS with AUTH PLAIN against smtp-server; and the peak memory of
encoding a 50 MiB attachment beside Python and coreutils doing the same. The round trips each path
of a send waits for (bench_tls_send), and the flights one send of quillo-send, curl and msmtp takes,
follow the table.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SINK = os.path.join(ROOT, "tests", "support", "smtp_sink.py")
NODE_SERVER = os.path.join(ROOT, "tests", "smtp", "node", "smtp_server.js")
PYTHON = "/usr/bin/python3"

# Whether more is better for a unit; the ratio column always reads "above 1: ours better".
HIGHER_IS_BETTER = {"MB/s": True, "M/s": True, "ms": False, "B/B": False}
rows = []
notes = []
extra = []  # lines printed after the table


def row(figure, unit, ours, peer, theirs, stat):
    rows.append((figure, unit, ours, peer, theirs, stat))


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def number(pattern, text):
    match = re.search(pattern, text, re.MULTILINE)
    return float(match.group(1)) if match else None


def bench(build, name, *args):
    exe = os.path.join(build, "bench", "bench_" + name)
    if not os.path.exists(exe):
        notes.append("bench_%s was not built" % name)
        return ""
    result = run([exe, *map(str, args)])
    if result.returncode != 0:
        notes.append("bench_%s failed: %s" % (name, (result.stderr or result.stdout).strip()[-300:]))
    return result.stdout


def whole_send_in_process(build):
    out = bench(build, "send", 200)
    ours = number(r"quillo:\s+median\s+([\d.]+) ms", out)
    theirs = number(r"python smtplib:\s+median\s+([\d.]+) ms", out)
    row("whole send, in-process (200 runs)", "ms", ours, "python smtplib", theirs, "median")


SENDER, RECIPIENT, SUBJECT, TEXT = ("me@example.org", "5551234@sms.example.net", "Benchmark",
                                   "Running late, see you at the station at 6.")


def write_message(folder):
    path = os.path.join(folder, "message.eml")
    with open(path, "w") as f:
        f.write("From: %s\r\nTo: %s\r\nSubject: %s\r\nX-Mailer: curl\r\n\r\n%s\r\n"
                % (SENDER, RECIPIENT, SUBJECT, TEXT))
    return path


def start_server(command, ready_word):
    """A test server that prints READY_WORD PORT once it listens; (process, port) or (process, None)."""
    server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                              stderr=subprocess.DEVNULL, cwd=os.path.dirname(command[1]))
    ready = server.stdout.readline().split()
    return server, (ready[1] if len(ready) == 2 and ready[0] == ready_word else None)


def stop_server(server):
    server.stdin.close()
    try:
        server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()


class Command:
    """One process per send: its arguments, the file on its standard input and its environment."""

    def __init__(self, argv, stdin=None, env=None):
        self.argv, self.stdin, self.env = argv, stdin, env

    def timed(self, into):
        start = time.perf_counter()
        with open(self.stdin or os.devnull, "rb") as source:
            ok = subprocess.run(self.argv, stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=self.env).returncode == 0
        if into is not None and ok:
            into.append((time.perf_counter() - start) * 1000.0)
        return ok


def alternate(figure, ours, peers, runs=40):
    """Our one-send program and each peer, a process per send, taking turns against one server; one
    row per peer. OURS is a Command; PEERS a list of (name, Command or None where it is missing)."""
    if not isinstance(ours, Command):
        ours = Command(ours)
    mine, theirs = [], {name: [] for name, _ in peers}
    active = [(name, command) for name, command in peers if command]
    for _ in range(3):  # warm-up of the server and the page cache, not measured
        ours.timed(None)
        for _, command in active:
            command.timed(None)
    for _ in range(runs):
        if not ours.timed(mine):
            notes.append("%s failed" % os.path.basename(ours.argv[0]))
            break
        for name, command in list(active):
            if not command.timed(theirs[name]):
                notes.append("%s failed to send" % name)
                active.remove((name, command))
    for name, command in peers:
        times = theirs[name]
        row(figure, "ms", statistics.median(mine) if mine else None,
            name if command or shutil.which(name) else name + " (not installed)",
            statistics.median(times) if times else None, "median")


def curl_peer(argv):
    """The peer list of a row beside curl: curl's command, or None where curl is missing."""
    return [("curl", Command(argv) if argv and shutil.which("curl") else None)]


def whole_send_as_process(build):
    """One plain send per process against the aiosmtpd sink, beside curl."""
    figure = "whole send, one process each (40 runs)"
    curl = shutil.which("curl")
    folder = tempfile.mkdtemp(prefix="quillo-bench-")
    sink, port = start_server([PYTHON, SINK, folder], "ready")
    try:
        if port is None:
            notes.append("the aiosmtpd sink did not start")
            row(figure, "ms", None, "curl", None, "median")
            return
        message = write_message(folder)
        ours = [os.path.join(build, "bench", "bench_send_process"), port, SENDER, RECIPIENT, SUBJECT, TEXT]
        theirs = [curl, "-s", "smtp://127.0.0.1:%s" % port, "--mail-from", SENDER, "--mail-rcpt", RECIPIENT,
                  "--mail-rcpt", SENDER, "--upload-file", message] if curl else None
        alternate(figure, ours, curl_peer(theirs))
    finally:
        stop_server(sink)
        shutil.rmtree(folder, ignore_errors=True)


def tls_send_in_process(build):
    out = bench(build, "tls_send", 200)
    ours = number(r"quillo:\s+median\s+([\d.]+) ms", out)
    theirs = number(r"python smtplib:\s+median\s+([\d.]+) ms", out)
    row("STARTTLS + AUTH PLAIN send, in-process (200)", "ms", ours, "python smtplib", theirs, "median")
    trips = out[out.find("round trips"):] if "round trips" in out else ""
    extra.extend(line.rstrip() for line in trips.splitlines())


BENCH_USER, BENCH_PASSWORD = "bench@example.org", "bench-password"


def make_certs(folder):
    """A throw-away CA and a server certificate for localhost in folder; False when openssl fails."""
    return run(["bash", os.path.join(ROOT, "tests", "support", "make_test_certs.sh"), folder]).returncode == 0


def tls_send_as_process(build):
    """One send over STARTTLS with AUTH PLAIN per process against smtp-server, beside curl."""
    figure = "STARTTLS + AUTH PLAIN send, one process each (40)"
    curl = shutil.which("curl")
    folder = tempfile.mkdtemp(prefix="quillo-bench-")
    user, password = BENCH_USER, BENCH_PASSWORD
    server = None
    try:
        if make_certs(folder):
            server, port = start_server(["node", NODE_SERVER, "--tls", "starttls", "--cert",
                                         os.path.join(folder, "server.pem"), "--key",
                                         os.path.join(folder, "server.key"), "--user", user,
                                         "--password", password], "port")
        if server is None or port is None:
            notes.append("the TLS test server did not start (openssl, node, scripts/install-test-deps.sh)")
            row(figure, "ms", None, "curl", None, "median")
            return
        ca = os.path.join(folder, "ca.pem")
        message = write_message(folder)
        ours = [os.path.join(build, "bench", "bench_tls_send_process"), port, ca, user, password, SENDER, RECIPIENT,
                SUBJECT, TEXT]
        theirs = [curl, "-s", "--ssl-reqd", "--cacert", ca, "--user", "%s:%s" % (user, password),
                  "--login-options", "AUTH=PLAIN", "smtp://localhost:%s" % port, "--mail-from", SENDER,
                  "--mail-rcpt", RECIPIENT, "--mail-rcpt", SENDER, "--upload-file", message] if curl else None
        alternate(figure, ours, curl_peer(theirs))
    finally:
        if server is not None:
            stop_server(server)
        shutil.rmtree(folder, ignore_errors=True)


QUILLO_SEND = os.path.join("send", "quillo-send")


def without_keyring():
    """This run's environment without a session bus, so that no send looks in a desktop keyring."""
    env = dict(os.environ)
    for name in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    return env


def write_file(folder, name, text, mode=0o600):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)
    return path


def client_commands(build, folder, port, security="plain", ca=None):
    """quillo-send, msmtp, curl and swaks sending the same message to the server on port, one
    process per send: security "plain" (no login), "starttls" or "tls" (TLS from the start), both
    with AUTH PLAIN and trusting ca. A dict from each name to its Command, None where the program is
    missing. Both programs that keep settings take the password from a command (passwordeval),
    curl and swaks from their command lines."""
    secure = security != "plain"
    host = "localhost" if secure else "127.0.0.1"
    ours_settings = "%s %s\nport %s\n" % (SENDER, host, port)
    msmtp_settings = "defaults\naccount bench\nhost %s\nport %s\nfrom %s\n" % (host, port, SENDER)
    if secure:
        account = "tls on\ntls_starttls %s\ntls_trust_file %s\nauth plain\nuser %s\npasswordeval echo %s\n" % (
            "on" if security == "starttls" else "off", ca, BENCH_USER, BENCH_PASSWORD)
        ours_settings += account
        msmtp_settings += account
    else:
        msmtp_settings += "tls off\nauth off\n"
    msmtp_settings += "account default : bench\n"
    message = write_message(folder)
    commands = {"quillo-send": Command([os.path.join(build, QUILLO_SEND), "-C",
                                        write_file(folder, "quillo.cfg", ours_settings), "-s", SUBJECT, "-m", TEXT,
                                        RECIPIENT], env=without_keyring())}
    msmtp = shutil.which("msmtp")
    commands["msmtp"] = Command([msmtp, "-C", write_file(folder, "msmtprc", msmtp_settings), RECIPIENT, SENDER],
                                stdin=message) if msmtp else None
    curl = shutil.which("curl")
    scheme = "smtps" if security == "tls" else "smtp"
    curl_argv = [curl, "-s", "%s://%s:%s" % (scheme, host, port), "--mail-from", SENDER, "--mail-rcpt", RECIPIENT,
                 "--mail-rcpt", SENDER, "--upload-file", message]
    if secure:
        curl_argv[2:2] = (["--ssl-reqd"] if security == "starttls" else []) + [
            "--cacert", ca, "--user", "%s:%s" % (BENCH_USER, BENCH_PASSWORD), "--login-options", "AUTH=PLAIN"]
    commands["curl"] = Command(curl_argv) if curl else None
    swaks = shutil.which("swaks")
    swaks_argv = [swaks, "--silent", "2", "--pipeline", "--server", host, "--port", str(port), "--from", SENDER,
                  "--to", "%s,%s" % (RECIPIENT, SENDER), "--data", "@" + message]
    if secure:
        swaks_argv += ["-tls" if security == "starttls" else "--tls-on-connect", "--tls-verify", "--tls-ca-path", ca,
                       "--auth", "PLAIN", "--auth-user", BENCH_USER, "--auth-password", BENCH_PASSWORD]
    commands["swaks"] = Command(swaks_argv) if swaks else None
    return commands


def send_commands(build, folder, port, ca=None):
    """quillo-send, and curl and msmtp beside it: plain, or with ca over STARTTLS with AUTH PLAIN."""
    commands = client_commands(build, folder, port, "starttls" if ca else "plain", ca)
    return commands["quillo-send"], [(name, commands[name]) for name in ("curl", "msmtp")]


def flights(log, start):
    """The client flights the server read from line start of its received.log on: every read, the
    message text counting once however many reads it took."""
    count, in_data = 0, False
    with open(log) as f:
        lines = f.read().splitlines()[start:]
    for line in lines:
        text = bytes.fromhex(line.split()[1])
        if in_data:
            if text.endswith(b"\r\n.\r\n"):
                in_data, count = False, count + 1
            continue
        count += 1
        in_data = text.upper().endswith(b"DATA\r\n")
    return count, len(lines)


def quillo_send_as_process(build):
    """quillo-send, one process per send, beside curl and msmtp: timed against the aiosmtpd sink
    (plain, and with STARTTLS and its login), whose greeting comes at once; then the flights one
    send of each takes against smtp-server, which offers PIPELINING (and holds every greeting back
    100 ms, so it does not serve for timing)."""
    folder = tempfile.mkdtemp(prefix="quillo-bench-")
    trips = []
    try:
        made = make_certs(folder)
        ca = os.path.join(folder, "ca.pem")
        cert, key = os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")
        for name, tls in (("plain", False), ("STARTTLS + AUTH PLAIN", True)):
            figure = "quillo-send, %s, one process each (40)" % name
            out = os.path.join(folder, name.split()[0])
            os.makedirs(os.path.join(out, "sink"))
            sink_arguments = [PYTHON, SINK, os.path.join(out, "sink")]
            node_arguments = ["node", NODE_SERVER, "--out", out]
            if tls:
                sink_arguments += ["--login", BENCH_USER, BENCH_PASSWORD, "--starttls", cert, key]
                node_arguments += ["--tls", "starttls", "--cert", cert, "--key", key, "--user", BENCH_USER,
                                   "--password", BENCH_PASSWORD, "--auth-required"]
            if tls and not made:
                notes.append("no certificates for %s (openssl)" % figure)
                continue
            sink, port = start_server(sink_arguments, "ready")
            try:
                if port is None:
                    notes.append("the aiosmtpd sink did not start for %s" % figure)
                    continue
                ours, peers = send_commands(build, out, port, ca if tls else None)
                alternate(figure, ours, peers)
            finally:
                stop_server(sink)
            server, port = start_server(node_arguments, "port")
            try:
                if port is None:
                    notes.append("smtp-server did not start (node, scripts/install-test-deps.sh)")
                    continue
                ours, peers = send_commands(build, out, port, ca if tls else None)
                log = os.path.join(out, "received.log")
                counts = []
                for label, command in [("quillo-send", ours)] + peers:
                    if command is None:
                        continue
                    start = flights(log, 0)[1] if os.path.exists(log) else 0
                    counts.append("%s %s" % (label, flights(log, start)[0] if command.timed(None) else "failed"))
                trips.append("  %-22s %s" % (name + ":", ", ".join(counts)))
            finally:
                stop_server(server)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if trips:
        extra.append("server round trips of one send (client flights smtp-server read, the message text once):")
        extra.extend(trips)


def md5(build):
    out = bench(build, "md5", 64)
    ours = number(r"ours \(Md5Update[^)]*\)\s+([\d.]+) MB/s", out)
    row("MD5, 64 MiB", "MB/s", ours, "openssl dgst -md5", number(r"openssl dgst -md5[^\n]*?\s([\d.]+) MB/s", out),
        "median of 5")
    row("MD5, 16 KiB blocks", "MB/s", ours, "openssl speed -evp md5",
        number(r"openssl speed -evp md5[^\n]*?\s([\d.]+) MB/s", out), "median of 5")
    row("HMAC-MD5 of a login challenge", "M/s", number(r"ours \(HmacMd5\)\s+([\d.]+) M/s", out),
        "python3 hmac.digest", number(r"python3 hmac\.digest\s+([\d.]+) M/s", out), "median")


def encoders(build):
    out = bench(build, "encoders", 8)
    # "operation  ours   peer name   peer  ratio", columns as bench_encoders prints them.
    for line in out.splitlines():
        match = re.match(r"(base64 encode|base64 decode|QpEncode)\s+([\d.]+)\s{3}(.+?)\s+([\d.]+)\s+[\d.]+$", line)
        if match:
            row("%s, 8 MiB" % match.group(1), "MB/s", float(match.group(2)), match.group(3),
                float(match.group(4)), "best of 7")


# Python reading the whole file and encoding it as MIME lines, as our part does; the growth of its
# resident set at the peak, from just before the read.
PEAK_PYTHON = r"""
import base64, sys
def status(field):
    return [int(l.split()[1]) * 1024 for l in open('/proc/self/status') if l.startswith(field + ':')][0]
open('/proc/self/clear_refs', 'w').write('5')
before = status('VmRSS')
text = base64.encodebytes(open(sys.argv[1], 'rb').read())
print(status('VmHWM') - before)
"""

# A streaming encoder's whole peak resident set, program included (it cannot be split off).
PEAK_CHILD = r"""
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024)
"""


def peak_memory(build):
    size = 50 << 20
    folder = tempfile.mkdtemp(prefix="quillo-bench-")
    try:
        path = os.path.join(folder, "attachment.bin")
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        ours, python, coreutils = [], [], []
        exe = os.path.join(build, "bench", "bench_peak_memory")
        for _ in range(3):
            result = run([exe, path])
            if result.returncode == 0:
                ours.append(int(result.stdout.split()[0]) / size)
            result = run([PYTHON, "-c", PEAK_PYTHON, path])
            if result.returncode == 0:
                python.append(int(result.stdout) / size)
            if shutil.which("base64"):
                result = run([PYTHON, "-c", PEAK_CHILD, "base64", path])
                if result.returncode == 0:
                    coreutils.append(int(result.stdout) / size)
        median = lambda values: statistics.median(values) if values else None
        row("peak memory, 50 MiB attachment", "B/B", median(ours), "python base64.encodebytes", median(python),
            "median of 3")
        row("peak memory, 50 MiB attachment", "B/B", median(ours), "coreutils base64 (whole RSS)",
            median(coreutils), "median of 3")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def show(value, unit):
    if value is None:
        return "-"
    if unit == "B/B":
        return "%.2f" % value
    return "%.3f" % value if value < 10 else "%.1f" % value


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    for step in (whole_send_in_process, whole_send_as_process, tls_send_in_process, tls_send_as_process,
                 quillo_send_as_process, md5, encoders,
                 peak_memory):
        step(build)

    print("Quillo benchmark report (release build; ours and each peer measured in this run)")
    print("ratio: above 1 means ours is better (faster, or less memory); B/B = bytes per input byte")
    header = ("figure", "unit", "ours", "peer", "peer's", "ratio", "statistic")
    widths = (50, 4, 8, 28, 8, 5, 11)
    line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, header))
    print(line)
    print("-" * len(line))
    for figure, unit, ours, peer, theirs, stat in rows:
        if theirs is None and "not installed" not in peer:
            peer += " (not installed)" if shutil.which(peer.split()[0]) is None else " (failed)"
        ratio = "-"
        if ours and theirs:
            ratio = "%.2f" % (ours / theirs if HIGHER_IS_BETTER[unit] else theirs / ours)
        cells = (figure, unit, show(ours, unit), peer, show(theirs, unit), ratio, stat)
        print("  ".join("%-*s" % (w, c) for w, c in zip(widths, cells)))
    for line in extra:
        print(line)
    for note in notes:
        print("note: " + note)
    return 1 if notes else 0


if __name__ == "__main__":
    sys.exit(main())
