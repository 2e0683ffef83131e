#!/usr/bin/python3
"""An SMTP server for the alert mail tests: aiosmtpd on a free loopback port,
with STARTTLS (or implicit TLS) and one account. Each message is written to
SPOOL/N.eml. Prints the port on the first line once it listens. "stall" is
"starttls" with a server that takes a message and never answers it: it
writes SPOOL/stalled instead.

    smtpserver.py starttls|tls|stall CERT KEY USER PASSWORD SPOOL
"""
import asyncio
import socket
import ssl
import logging
import warnings
import sys
import threading
from pathlib import Path

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    logging.disable(logging.WARNING)  # aiosmtpd's notices on every login
    warnings.simplefilter("ignore")
    mode, cert, key, user, password, spool = sys.argv[1:7]
    spool = Path(spool)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    class Handler:
        count = 0
        lock = threading.Lock()

        async def handle_DATA(self, server, session, envelope):
            if mode == "stall":
                (spool / "stalled").write_bytes(envelope.original_content)
                await asyncio.sleep(3600)
            with Handler.lock:
                Handler.count += 1
                name = spool / f"{Handler.count}.eml"
            rcpt = ",".join(envelope.rcpt_tos).encode()
            name.write_bytes(b"X-Rcpt: " + rcpt + b"\r\n" + envelope.original_content)
            return "250 Message accepted for delivery"

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)

    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]

    options = dict(authenticator=authenticate, auth_required=True)
    if mode == "tls":
        # The whole connection is TLS here; aiosmtpd only counts STARTTLS
        # as TLS when it decides whether to offer AUTH.
        controller = Controller(Handler(), hostname="127.0.0.1", port=port,
                                ssl_context=context, auth_require_tls=False, **options)
    else:
        controller = Controller(Handler(), hostname="127.0.0.1", port=port,
                                tls_context=context, require_starttls=True, **options)
    controller.start()
    print(port, flush=True)
    try:
        sys.stdin.read()  # until the test closes our input or kills us
    finally:
        controller.stop()


main()
