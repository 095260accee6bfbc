#!/usr/bin/env python3
"""A small scriptable HTTP/1.1 server for srcpick's tests (standard library only).

Usage:
  python3 tests/support/http_server.py --port-file FILE [--host 127.0.0.1|::1] [--port 0]
                                       [--tls CERT KEY] [--record-dir DIR]

It binds the port (0, the default, picks a free one), writes the port number to
FILE once it accepts connections (written whole, then renamed into place, so a
reader never sees half a number) and serves until SIGTERM or SIGINT. With --tls
every connection is TLS with that certificate chain and key (see make_cert.py).
With --record-dir the exact bytes of every request (head and body) are written
to DIR/000001.req, DIR/000002.req, ... in arrival order, each file renamed into
place when complete. Connections are kept alive until the client closes them.

Responses hold exactly the lines listed below, plus Content-Length where noted:
no Date, no Server, nothing else, so tests can compare header blocks whole.
Status lines are "HTTP/1.1 N OK" for /echo and /respond and "HTTP/1.1 N Moved"
for /redirect, whatever N is.
Query values are percent-decoded byte for byte (%00 gives a zero byte).
A HEAD request gets the head of the response and no body.

Routes:
  /echo[?status=N]        the exact request bytes as the body (text/plain)
  /respond?status=N&h=Name:%20value&h=...&body=TEXT
                          status (default 200), the h= lines in order, then
                          Content-Length (unless an h= line gave one) and body
  /redirect?code=N&to=URL[&h=...]
                          a redirect (default 302) with "Location: URL"
  /chain?n=N              N redirects (302, relative) down to /echo
  /loop                   a 302 back to itself, forever
  /large?size=N[&chunked=1]
                          N bytes (byte i is i % 251), with Content-Length or
                          chunked
  /big-headers?size=N[&cookie=TEXT]
                          a header block of at least N bytes (X-Pad lines)
                          whose last header is "Set-Cookie: TEXT" (big=1)
  /cookie-flood?hops=H&n=N
                          a 302 with N lines "Set-Cookie: cH_I=1" (I from 0)
                          to hops=H-1, and from hops=1 to /echo
  /long-header?size=N[&name=NAME][&status=N]
                          one header line "NAME: " + N bytes of 'a' (name
                          X-Long, status 200), then a 2-byte body
  /zeros?size=N[&coding=gzip|deflate][&te=1]
                          N zero bytes compressed as they are sent (chunked):
                          "Content-Encoding: CODING" (gzip by default), or
                          with te=1 "Transfer-Encoding: CODING, chunked"
  /trickle?every=S        a head without length, then one byte every S
                          seconds (default 0.3) for as long as the client reads
  /flood?part=body|head   an endless body (no length), or a head whose header
                          lines never end
  /stall?phase=head|body|during&seconds=S[&body=TEXT]
                          sleeps S seconds (default 60) before the status line,
                          after the head, or after the first half of the body
                          (default "0123456789")
  /drop[?phase=head]      the head announces 100 bytes, 10 are sent, the
                          connection closes; phase=head closes at once
  /raw?data=BYTES         writes BYTES as they are, then closes the connection
                          (for 1xx answers, trailers, bare LF line ends, ...)
  /flaky?key=K&fail=N&status=S[&h=...]
                          the first N requests with key K answer status S
                          (default 503) with the h= lines; later ones 200 with
                          the body "ok"
  anything else           404 with an empty body
"""

import argparse
import itertools
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import zlib

MAX_HEAD = 1 << 20  # a longer request head gets 431 and the connection closes
IO_TIMEOUT = 120  # seconds a connection may sit idle


def pattern_bytes(size):
    block = bytes(range(251))
    return (block * (size // 251 + 1))[:size]


def query_pairs(query):
    # latin-1 keeps every percent-decoded byte as one character
    return urllib.parse.parse_qsl(query, keep_blank_values=True, encoding="latin-1")


class Request:
    def __init__(self, raw, head):
        self.raw = raw
        lines = head.split(b"\r\n")
        parts = lines[0].split(b" ")
        self.method = parts[0].decode("latin-1")
        self.target = (parts[1] if len(parts) > 1 else b"/").decode("latin-1")
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            self.headers[name.strip().lower().decode("latin-1")] = value.strip().decode("latin-1")
        split = urllib.parse.urlsplit(self.target)
        self.path = split.path
        self.query = query_pairs(split.query)

    def arg(self, name, default=None):
        for key, value in self.query:
            if key == name:
                return value
        return default

    def args(self, name):
        return [value for key, value in self.query if key == name]


class Handler(socketserver.BaseRequestHandler):
    counter = itertools.count(1)
    counter_lock = threading.Lock()

    def setup(self):
        self.sock = self.request
        # Heads, bodies and TLS records go out in separate writes; without this
        # each later one waits for the client's delayed ACK (40 ms).
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.settimeout(IO_TIMEOUT)
        if self.server.tls is not None:
            try:
                self.sock = self.server.tls.wrap_socket(self.sock, server_side=True)
            except (ssl.SSLError, OSError):
                self.sock = None  # the client refused our certificate, or left
        self.buffer = b""

    def handle(self):
        try:
            while self.sock is not None:
                request = self.read_request()
                if request is None:
                    return
                self.record(request.raw)
                if not self.answer(request):
                    return
        except (OSError, ssl.SSLError):
            return

    def finish(self):
        if self.sock is not None:
            try:
                self.sock.close()
            except OSError:
                pass

    # ---- reading

    def receive(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            return False
        self.buffer += chunk
        return True

    def read_request(self):
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD:
                self.send(b"HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                          b"Connection: close\r\n\r\n")
                return None
            if not self.receive():
                return None
        end = self.buffer.index(b"\r\n\r\n") + 4
        head = self.buffer[:end - 4]
        request = Request(b"", head)
        length = int(request.headers.get("content-length", "0") or "0")
        while len(self.buffer) < end + length:
            if not self.receive():
                return None
        request.raw = self.buffer[:end + length]
        self.buffer = self.buffer[end + length:]
        return request

    def record(self, raw):
        if not self.server.record_dir:
            return
        with Handler.counter_lock:
            number = next(Handler.counter)
        final = os.path.join(self.server.record_dir, "%06d.req" % number)
        with open(final + ".part", "wb") as out:
            out.write(raw)
        os.replace(final + ".part", final)

    # ---- writing

    def send(self, data):
        self.sock.sendall(data)

    def respond(self, request, status, lines, body, length=True):
        head = "HTTP/1.1 %s\r\n" % status
        for line in lines:
            head += line + "\r\n"
        if length and not any(l.lower().startswith("content-length:") for l in lines):
            head += "Content-Length: %d\r\n" % len(body)
        head += "\r\n"
        data = head.encode("latin-1")
        if request.method != "HEAD":
            data += body
        self.send(data)
        return request.headers.get("connection", "").lower() != "close"

    # ---- routes; each returns whether the connection stays open

    def answer(self, request):
        route = getattr(self, "route_" + request.path.strip("/").replace("-", "_"), None)
        if route is None or request.path.count("/") != 1:
            return self.respond(request, "404 Not Found", [], b"")
        return route(request)

    def route_echo(self, request):
        status = request.arg("status", "200")
        return self.respond(request, status + " OK", ["Content-Type: text/plain"], request.raw)

    def route_respond(self, request):
        body = request.arg("body", "").encode("latin-1")
        return self.respond(request, request.arg("status", "200") + " OK", request.args("h"), body)

    def route_redirect(self, request):
        lines = ["Location: " + request.arg("to", "/echo")] + request.args("h")
        return self.respond(request, request.arg("code", "302") + " Moved", lines, b"moved")

    def route_chain(self, request):
        left = int(request.arg("n", "0"))
        target = "/chain?n=%d" % (left - 1) if left > 1 else "/echo"
        return self.respond(request, "302 Found", ["Location: " + target], b"")

    flaky_counts = {}
    flaky_lock = threading.Lock()

    def route_flaky(self, request):
        key = request.arg("key", "")
        with Handler.flaky_lock:
            seen = Handler.flaky_counts.get(key, 0)
            Handler.flaky_counts[key] = seen + 1
        if seen < int(request.arg("fail", "1")):
            return self.respond(request, request.arg("status", "503") + " OK", request.args("h"), b"busy")
        return self.respond(request, "200 OK", ["Content-Type: text/plain"], b"ok")

    def route_loop(self, request):
        return self.respond(request, "302 Found", ["Location: /loop"], b"")

    def route_large(self, request):
        size = int(request.arg("size", "1048576"))
        if request.arg("chunked") != "1":
            return self.respond(request, "200 OK", ["Content-Type: application/octet-stream"],
                                pattern_bytes(size))
        self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        if request.method != "HEAD":
            body = pattern_bytes(size)
            for start in range(0, size, 65536):
                piece = body[start:start + 65536]
                self.send(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.send(b"0\r\n\r\n")
        return True

    def route_big_headers(self, request):
        size = int(request.arg("size", "6000"))
        lines, total = [], 0
        while total < size:
            line = "X-Pad-%04d: %s" % (len(lines), "p" * 80)
            lines.append(line)
            total += len(line) + 2
        lines.append("Set-Cookie: " + request.arg("cookie", "big=1"))
        return self.respond(request, "200 OK", lines, b"ok")

    def route_cookie_flood(self, request):
        hops, n = int(request.arg("hops", "1")), int(request.arg("n", "1"))
        target = "/cookie-flood?hops=%d&n=%d" % (hops - 1, n) if hops > 1 else "/echo"
        lines = ["Location: " + target] + ["Set-Cookie: c%d_%d=1" % (hops, i) for i in range(n)]
        return self.respond(request, "302 Found", lines, b"")

    def route_long_header(self, request):
        size = int(request.arg("size", "1000"))
        line = request.arg("name", "X-Long") + ": " + "a" * size
        return self.respond(request, request.arg("status", "200") + " OK", [line], b"ok")

    def route_zeros(self, request):
        size = int(request.arg("size", "1048576"))
        coding = request.arg("coding", "gzip")
        if request.arg("te") == "1":
            line = b"Transfer-Encoding: %s, chunked" % coding.encode()
        else:
            line = b"Content-Encoding: %s\r\nTransfer-Encoding: chunked" % coding.encode()
        self.send(b"HTTP/1.1 200 OK\r\n" + line + b"\r\n\r\n")
        if request.method == "HEAD":
            return True
        packer = zlib.compressobj(9, zlib.DEFLATED, 31 if coding == "gzip" else 15)
        block = bytes(1 << 20)
        for start in range(0, size, len(block)):
            # flushed block by block, so the client sees bytes from the start
            piece = packer.compress(block[:min(len(block), size - start)]) + packer.flush(zlib.Z_SYNC_FLUSH)
            if piece:
                self.send(b"%x\r\n" % len(piece) + piece + b"\r\n")
        piece = packer.flush()
        self.send(b"%x\r\n" % len(piece) + piece + b"\r\n0\r\n\r\n")
        return True

    def route_trickle(self, request):
        every = float(request.arg("every", "0.3"))
        self.send(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
        while True:
            time.sleep(every)
            self.send(b"x")

    def route_flood(self, request):
        if request.arg("part") == "head":
            self.send(b"HTTP/1.1 200 OK\r\n")
            line = b"X-Flood: " + b"f" * 100 + b"\r\n"
            while True:
                self.send(line * 1000)
        self.send(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
        block = pattern_bytes(1 << 20)
        while True:
            self.send(block)

    def route_stall(self, request):
        phase = request.arg("phase", "head")
        seconds = float(request.arg("seconds", "60"))
        body = request.arg("body", "0123456789").encode("latin-1")
        half = len(body) // 2 if phase == "during" else 0
        if phase == "head":
            time.sleep(seconds)
        self.send(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body))
        self.send(body[:half])
        if phase != "head":
            time.sleep(seconds)
        self.send(body[half:])
        return True

    def route_drop(self, request):
        if request.arg("phase") != "head":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
        self.sock.shutdown(socket.SHUT_RDWR)
        return False

    def route_raw(self, request):
        self.send(request.arg("data", "").encode("latin-1"))
        self.sock.shutdown(socket.SHUT_RDWR)
        return False


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


class Server6(Server):
    address_family = socket.AF_INET6


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--record-dir")
    options = parser.parse_args()

    server = (Server6 if ":" in options.host else Server)((options.host, options.port), Handler)
    server.tls = None
    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls[0], options.tls[1])
        server.tls = context
    server.record_dir = options.record_dir
    if server.record_dir:
        os.makedirs(server.record_dir, exist_ok=True)

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    with open(options.port_file + ".part", "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.replace(options.port_file + ".part", options.port_file)
    server.serve_forever(poll_interval=0.2)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
