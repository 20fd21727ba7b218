#!/usr/bin/env python3
"""A mail server for the tests, on loopback: aiosmtpd (Debian's python3-aiosmtpd).

Offers STARTTLS with the given certificate and key, and then requires it; asks for a login when
--user is given; refuses the sender or the recipient --refuse names. Every message it takes is
written to --out as N.eml, N.json (sender, recipients, texts, and how Python's parser reads it
with the strict policy), and its attachment as N-<file name>.
Prints "PORT <n>" once it listens and serves until killed.
"""
import argparse
import email
import email.policy
import json
import os
import socket
import ssl
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, out, refuse):
        self.out = out
        self.refuse = refuse
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address == self.refuse:
            return "553 5.7.1 <%s>: sender address rejected: not owned by user" % address
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.refuse:
            return "550 5.1.1 <%s>: no such user here" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        texts = {}
        for part in message.walk():
            name = part.get_filename()
            if name:
                with open("%s-%s" % (base, name), "wb") as f:
                    f.write(part.get_payload(decode=True))
            elif part.get_content_type() in ("text/plain", "text/html"):
                texts[part.get_content_type()] = part.get_content()
        record = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
                  "subject": str(message["subject"]), "texts": texts,
                  "tls": session.ssl is not None}
        record.update(strict_reading(envelope.original_content))
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        return "250 Message accepted"


def strict_reading(content):
    """The message read by Python's parser with the strict policy, which raises at any defect:
    its Message-ID, Date (as an ISO time), attachment names and longest raw header line, or the
    defect as "strict"."""
    found = {"strict": None}
    try:
        message = email.message_from_bytes(content, policy=email.policy.strict)
        boundaries = set()
        names = []
        for part in message.walk():
            for _, value in part.items():
                str(value)  # a header's defects come out when it is read
            if part.get_boundary():
                boundaries.add(b"--" + part.get_boundary().encode())
            if part.get_filename():
                names.append(part.get_filename())
        found["message_id"] = str(message["message-id"])
        found["date"] = message["date"].datetime.isoformat()
        found["filenames"] = names
    except Exception as e:  # the strict policy's defects and whatever a bad header raises
        found["strict"] = "%s: %s" % (type(e).__name__, e)
        return found
    # Header lines: the message's until the first blank line, each part's after its boundary.
    longest = b""
    in_header = True
    for line in content.split(b"\r\n"):
        if line in boundaries:
            in_header = True
        elif not line or line[:-2] in boundaries:  # a blank line, or a multipart's end
            in_header = False
        elif in_header and len(line) > len(longest):
            longest = line
    found["longest_header_line"] = longest.decode("ascii", "replace")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse")
    args = parser.parse_args()

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        # handled=False: the server itself answers a refusal with 535.
        return AuthResult(success=ok, handled=False)

    options = {}
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        options.update(tls_context=context, require_starttls=True)
    if args.user:
        options.update(authenticator=authenticate, auth_required=True, auth_require_tls=bool(args.cert))
    port = free_port()
    controller = Controller(Handler(args.out, args.refuse), hostname="127.0.0.1", port=port,
                            server_hostname="localhost", **options)
    controller.start()
    print("PORT %d" % port, flush=True)
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
