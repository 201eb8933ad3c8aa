#!/usr/bin/python3
"""A loopback SMTP server for the tests: stores every message it takes.

usage: smtp_sink.py DIR PORT [CERT KEY]

Listens on 127.0.0.1:PORT (0: a free port) and writes each message as
DIR/mail-N.json (envelope, text and the login used), written whole through
a temporary file.  With CERT and KEY it offers STARTTLS.  When the
environment holds SINK_USER and SINK_PASSWORD it offers AUTH PLAIN/LOGIN
and takes only that login (also without TLS, as a local relay may).  Once
it listens it writes DIR/port.
"""
import json
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Store:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            name = os.path.join(self.directory, "mail-%d.json" % self.count)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": envelope.content.decode("utf-8", "replace"),
            "login": session.auth_data if session.authenticated else None,
            "tls": session.ssl is not None,
        }
        temp = name + ".tmp"
        with open(temp, "w") as out:
            json.dump(record, out)
        os.rename(temp, name)
        return "250 OK"


def main():
    directory, port = sys.argv[1], int(sys.argv[2])
    tls_context = None
    if len(sys.argv) >= 5:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(sys.argv[3], sys.argv[4])
    if port == 0:
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
    user = os.environ.get("SINK_USER")
    password = os.environ.get("SINK_PASSWORD")
    kwargs = {}
    if user is not None and password is not None:
        def check(server, session, envelope, mechanism, auth_data):
            ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
            return AuthResult(success=ok, handled=False,
                              auth_data=auth_data.login.decode() if ok else None)
        kwargs = {"authenticator": check, "auth_required": True, "auth_require_tls": False}
    controller = Controller(Store(directory), hostname="127.0.0.1", port=port,
                            tls_context=tls_context, require_starttls=False, **kwargs)
    controller.start()
    with open(os.path.join(directory, "port.tmp"), "w") as out:
        out.write(str(port))
    os.rename(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
