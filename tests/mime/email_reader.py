"""Independent reader for composed messages: parses one with Python's standard email package and
checks it against a list of expectations.

Usage: email_reader.py [--compat32] MESSAGE_FILE EXPECTATIONS_FILE
With --compat32 the message is read as older programs read it (policy compat32: headers are
unfolded and decoded with email.header and email.utils by hand); otherwise with policy default.
Each expectation line is KIND<TAB>ARGUMENT<TAB>HEX, HEX being the expected value's bytes:
  header   NAME   decoded header value (UTF-8)
  absent   NAME   -
  addresses NAME  "display|address" pairs joined by ";" (UTF-8)
  date     -      seconds since the epoch, as decimal text; the Date must parse and lie within 2 min
  messageid -     the domain: one Message-ID, "<left@domain>" with left a dot-atom
  leaves   -      number of non-multipart parts, as decimal text
  type     INDEX  content type of that leaf
  body     INDEX  decoded payload bytes of that leaf
  filename INDEX  file name of that leaf (UTF-8)
  name     INDEX  the name parameter of that leaf's Content-Type, as old readers decode it (UTF-8)
Prints every mismatch and every defect the parser reports; exits 1 if there is any.

One defect is expected and let pass: a Content-Type name parameter written as RFC 2047 encoded
words inside quotes (for readers that know nothing of RFC 2231) is reported by policy default,
which follows RFC 2047 5 to the letter; the RFC 2231 filename beside it is what it reads.
"""
import email
import email.header
import email.policy
import email.utils
import re
import sys

LEGACY_NAME_DEFECTS = ("encoded word inside quoted string", "missing trailing whitespace after encoded-word")
LEGACY_NAME = re.compile(r';\s*name="=\?', re.IGNORECASE)


def unfold(value):
    return re.sub(r"\r?\n(?=[ \t])", "", str(value))


def decoded(value):
    """A header value as compat32 programs decode it: unfolded, then RFC 2047 words decoded."""
    return str(email.header.make_header(email.header.decode_header(unfold(value))))


def defects_of(msg, compat32):
    problems = []
    for part in msg.walk():
        for defect in part.defects:
            problems.append("defect in %s: %r" % (part.get_content_type(), defect))
        if compat32:
            continue
        for name, raw in part.raw_items():
            value = part.policy.header_fetch_parse(name, raw)
            for defect in value.defects:
                legacy = name.lower() == "content-type" and LEGACY_NAME.search(unfold(raw))
                if legacy and str(defect) in LEGACY_NAME_DEFECTS:
                    continue
                problems.append("defect in header %s: %r" % (name, defect))
    return problems


def header_text(msg, name, compat32):
    got = msg.get(name)
    if got is None:
        return None
    return decoded(got) if compat32 else str(got)


def addresses(msg, name, compat32):
    header = msg.get(name)
    if header is None:
        return None
    if compat32:
        return [(decoded(display), address) for display, address in email.utils.getaddresses([unfold(header)])]
    return [(a.display_name, a.addr_spec) for a in header.addresses]


def main():
    args = sys.argv[1:]
    compat32 = args[0] == "--compat32"
    if compat32:
        args = args[1:]
    with open(args[0], "rb") as f:
        data = f.read()
    with open(args[1], "rb") as f:
        lines = [line for line in f.read().decode("ascii").split("\n") if line]

    policy = email.policy.compat32 if compat32 else email.policy.default
    msg = email.message_from_bytes(data, policy=policy)
    problems = defects_of(msg, compat32)
    leaves = [part for part in msg.walk() if not part.is_multipart()]

    for line in lines:
        kind, argument, hexvalue = (line.split("\t") + ["", ""])[:3]
        raw = bytes.fromhex(hexvalue)
        text = raw.decode("utf-8", "surrogateescape")
        if kind == "header":
            got = header_text(msg, argument, compat32)
            if got != text:
                problems.append("header %s: got %r, expected %r" % (argument, got, text))
        elif kind == "absent":
            if argument in msg:
                problems.append("header %s is present: %r" % (argument, str(msg[argument])))
        elif kind == "addresses":
            expected = [tuple(pair.split("|", 1)) for pair in text.split(";")] if text else []
            got = addresses(msg, argument, compat32)
            if got != expected:
                problems.append("addresses %s: got %r, expected %r" % (argument, got, expected))
        elif kind == "date":
            try:
                when = email.utils.parsedate_to_datetime(unfold(str(msg["Date"])))
                if when.tzinfo is None or abs(when.timestamp() - int(text)) > 120:
                    problems.append("date %r is not the moment %s" % (str(msg["Date"]), text))
            except Exception as error:  # any failure to parse is a finding
                problems.append("date %r does not parse: %r" % (msg.get("Date"), error))
        elif kind == "messageid":
            ids = msg.get_all("Message-ID") or []
            left = r"[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
            if len(ids) != 1 or not re.fullmatch("<" + left + "@" + re.escape(text) + ">", unfold(ids[0]).strip()):
                problems.append("message-id: got %r, expected one <left@%s>" % ([str(i) for i in ids], text))
        elif kind == "leaves":
            if len(leaves) != int(text):
                problems.append("leaves: got %d, expected %s" % (len(leaves), text))
        elif kind in ("type", "body", "filename", "name"):
            index = int(argument)
            if index >= len(leaves):
                problems.append("%s %d: no such leaf" % (kind, index))
                continue
            leaf = leaves[index]
            if kind == "type" and leaf.get_content_type() != text:
                problems.append("type %d: got %r, expected %r" % (index, leaf.get_content_type(), text))
            if kind == "body":
                got = leaf.get_payload(decode=True)
                if got != raw:
                    problems.append("body %d: got %r, expected %r" % (index, got, raw))
            if kind == "filename" and leaf.get_filename() != text:
                problems.append("filename %d: got %r, expected %r" % (index, leaf.get_filename(), text))
            if kind == "name":
                if compat32:
                    name = leaf.get_param("name")
                    got = decoded(name) if name is not None else None
                else:
                    got = leaf["Content-Type"].params.get("name")
                if got != text:
                    problems.append("name %d: got %r, expected %r" % (index, got, text))
        else:
            problems.append("unknown expectation %r" % line)

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
