#!/usr/bin/env python3
"""An SMTP sink for the mail tests, on aiosmtpd's controller: listens on 127.0.0.1 at a port
the system picks, prints "PORT n", writes each envelope to the folder given (mail-<n>.eml:
"MAIL FROM <sender>", one "RCPT TO <address>" line per recipient, a blank line, then the raw
message) and ends when its input closes. Recipients named with --refuse are refused (550).
With --cert and --key the sink offers STARTTLS and requires it, and with --user and --password
it requires that login (over TLS only); such envelopes begin with "TLS" and "AUTH <user>" lines.
"""

import argparse
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Sink:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = set(refused)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        lines = []
        if session.ssl:
            lines.append("TLS")
        if getattr(session, "qv_login", None):
            lines.append("AUTH %s" % session.qv_login)
        lines += ["MAIL FROM %s" % envelope.mail_from] + ["RCPT TO %s" % r for r in envelope.rcpt_tos]
        path = os.path.join(self.folder, "mail-%d.eml" % self.count)
        with open(path + ".part", "wb") as out:
            out.write(("\n".join(lines) + "\n\n").encode())
            out.write(envelope.original_content or envelope.content)
        os.rename(path + ".part", path)
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    args = parser.parse_args()
    options = {}
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        options.update(tls_context=context, require_starttls=True)
    if args.user:

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = auth_data.login.decode() == args.user and auth_data.password.decode() == args.password
            if ok:
                session.qv_login = auth_data.login.decode()
            return AuthResult(success=ok)

        options.update(auth_required=True, auth_require_tls=True, authenticator=authenticator)
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Sink(args.folder, args.refuse), hostname="127.0.0.1", port=port, **options)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
