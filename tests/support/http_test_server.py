#!/usr/bin/env python3
"""A small HTTP(S) server on loopback for the download tests.

Prints "PORT <number>" once it listens (on a port the system chose) and serves until its
standard input closes, so that it never outlives the test that started it.

Paths:
  /files/<name>        the file <name> of --root
  /basic/<name>        the same behind Basic authentication (--user, --password)
  /basic/redirect?to=<url>  302 to the URL, behind Basic authentication
  /redirect?to=<url>   302 to the URL
  /chunks?n=<count>    a chunked body of <count> pieces sent apart ("piece <i>\\n" each)
  /status/<code>       that status with a short body
  POST /frame?claim=<n>&bytes=<m>[&length=1][&status=<code>]
                       a middle-tier reply header claiming a body of <n> bytes, then <m>
                       bytes, chunked (with length=1: with a Content-Length instead), with
                       status 200 or <code>
Every request is logged to --log as "<path> auth=<Authorization header or ->"; a /frame
answer adds "sent <bytes written before the client hung up>".
"""
import argparse
import base64
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    args = parser.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def reply(self, status, body=b"", headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def send_file(self, name):
            path = os.path.join(args.root, os.path.basename(name))
            if not os.path.isfile(path):
                self.reply(404, b"not found")
                return
            with open(path, "rb") as source:
                self.reply(200, source.read(), [("Content-Type", "text/xml")])

        def do_GET(self):
            with log_lock, open(args.log, "a") as log:
                log.write("%s auth=%s\n" % (self.path, self.headers.get("Authorization", "-")))
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            if url.path.startswith("/files/"):
                self.send_file(url.path[len("/files/"):])
            elif url.path.startswith("/basic/"):
                expected = "Basic " + base64.b64encode(
                    ("%s:%s" % (args.user, args.password)).encode()).decode()
                if self.headers.get("Authorization") != expected:
                    self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="qv"')])
                elif url.path == "/basic/redirect":
                    self.reply(302, b"", [("Location", query["to"][0])])
                else:
                    self.send_file(url.path[len("/basic/"):])
            elif url.path == "/redirect":
                self.reply(302, b"", [("Location", query["to"][0])])
            elif url.path == "/chunks":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for i in range(int(query.get("n", ["4"])[0])):
                    piece = ("piece %d\n" % i).encode()
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.flush()
                    time.sleep(0.05)
                self.wfile.write(b"0\r\n\r\n")
            elif url.path.startswith("/status/"):
                self.reply(int(url.path[len("/status/"):]), b"status page")
            else:
                self.reply(404, b"not found")

        def do_POST(self):
            with log_lock, open(args.log, "a") as log:
                log.write("%s auth=%s\n" % (self.path, self.headers.get("Authorization", "-")))
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            if url.path != "/frame":
                self.reply(404, b"not found")
                return
            claim = int(query["claim"][0])
            total = int(query["bytes"][0])
            chunked = query.get("length", ["0"])[0] != "1"
            header = b"QVMT\x01\x02\x00\x00" + claim.to_bytes(4, "little")
            self.send_response(int(query.get("status", ["200"])[0]))
            self.send_header("Content-Type", "application/x-quorvia-midas")
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(len(header) + total))
            self.end_headers()
            sent = 0
            piece = b"\0" * 65536
            try:
                pieces = [header]
                while sent < total:
                    pieces.append(piece[:total - sent])
                    sent += len(pieces[-1])
                    for data in pieces:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data) if chunked else data)
                    pieces = []
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                pass
            with log_lock, open(args.log, "a") as log:
                log.write("sent %d\n" % sent)
            self.close_connection = True

    server = http.server.ThreadingHTTPServer((args.bind, 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop_when_stdin_closes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
