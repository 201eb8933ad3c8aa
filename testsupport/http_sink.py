#!/usr/bin/python3
"""A loopback HTTP receiver for the tests: stores every POST it takes.

usage: http_sink.py DIR

Listens on a free port of 127.0.0.1 and writes each request as
DIR/post-N.json (path, content type, body), written whole through a
temporary file.  It answers with the status in DIR/status (default 200).
Once it listens it writes DIR/port.
"""
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

directory = sys.argv[1]
lock = threading.Lock()
count = [0]


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        with lock:
            count[0] += 1
            name = os.path.join(directory, "post-%d.json" % count[0])
        record = {"path": self.path, "content_type": self.headers.get("Content-Type", ""),
                  "body": body}
        with open(name + ".tmp", "w") as out:
            json.dump(record, out)
        os.rename(name + ".tmp", name)
        status = 200
        try:
            with open(os.path.join(directory, "status")) as f:
                status = int(f.read().strip())
        except (OSError, ValueError):
            pass
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(directory, "port.tmp"), "w") as out:
    out.write(str(server.server_address[1]))
os.rename(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
server.serve_forever()
