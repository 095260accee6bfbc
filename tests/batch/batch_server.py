#!/usr/bin/env python3
"""An HTTP/1.1 server for the batch tests: pages in two charsets, a table of
faults, and counts of what it saw (standard library only).

Usage: python3 batch_server.py --port-file FILE

Routes:
  /page/N[?ms=M]      a page whose price is N ("价格：N元"), GBK when N is odd
                      (declared in the Content-Type), UTF-8 when even, about
                      20 KB; answered after M ms
  /stall              sends nothing, ever
  /reset              closes the connection with a reset before answering
  /busy               429 with "Retry-After: 1"
  /fail               500
  /loop               a 302 back to itself
  /endless            a 200 whose body never ends (1 KB every 10 ms)
  /echo               the request head and body as received (text/plain)
  /stats              JSON: {"max_per_host": {HOST: N}, "times": [seconds, ...]}
                      the most requests seen at once per Host header, and
                      when each /page request arrived
  /reset-stats        forgets the counts
"""

import argparse
import json
import os
import socket
import socketserver
import struct
import sys
import threading
import time

lock = threading.Lock()
active = {}
max_active = {}
times = []


def page(n):
    filler = "<p>商品介绍 text filler 填充文字</p>\n" * 400
    html = "<html><head><title>p%d</title></head><body>%s<b>价格：%d元</b>%s</body></html>" % (
        n, filler[:len(filler) // 2], n, filler[len(filler) // 2:])
    if n % 2:
        return html.encode("gbk"), "text/html; charset=gbk"
    return html.encode("utf-8"), "text/html; charset=utf-8"


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.request.settimeout(120)
        self.buffer = b""

    def handle(self):
        try:
            while True:
                while b"\r\n\r\n" not in self.buffer:
                    chunk = self.request.recv(65536)
                    if not chunk:
                        return
                    self.buffer += chunk
                end = self.buffer.index(b"\r\n\r\n") + 4
                head = self.buffer[:end].decode("latin-1")
                self.buffer = self.buffer[end:]
                lines = head.split("\r\n")
                length = 0
                for line in lines[1:]:
                    if line.lower().startswith("content-length:"):
                        length = int(line[15:].strip())
                while len(self.buffer) < length:
                    chunk = self.request.recv(65536)
                    if not chunk:
                        return
                    self.buffer += chunk
                self.raw = head.encode("latin-1") + self.buffer[:length]
                self.buffer = self.buffer[length:]
                path = lines[0].split(" ")[1]
                host = ""
                for line in lines[1:]:
                    if line.lower().startswith("host:"):
                        host = line[5:].strip().rsplit(":", 1)[0]
                if not self.answer(path, host):
                    return
        except OSError:
            return

    def send(self, status, body, extra=()):
        head = "HTTP/1.1 %s\r\n" % status
        for line in extra:
            head += line + "\r\n"
        head += "Content-Length: %d\r\n\r\n" % len(body)
        self.request.sendall(head.encode("latin-1") + body)
        return True

    def answer(self, path, host):
        query = ""
        if "?" in path:
            path, query = path.split("?", 1)
        if path.startswith("/page/"):
            with lock:
                active[host] = active.get(host, 0) + 1
                max_active[host] = max(max_active.get(host, 0), active[host])
                times.append(time.monotonic())
            try:
                for item in query.split("&"):
                    if item.startswith("ms="):
                        time.sleep(int(item[3:]) / 1000.0)
                body, kind = page(int(path[6:]))
            finally:
                # Counted out before the answer goes: once it is sent the
                # client may rightly start the next request.
                with lock:
                    active[host] -= 1
            return self.send("200 OK", body, ["Content-Type: " + kind])
        if path == "/echo":
            return self.send("200 OK", self.raw, ["Content-Type: text/plain"])
        if path == "/stall":
            time.sleep(3600)
            return False
        if path == "/reset":
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return False
        if path == "/busy":
            return self.send("429 Too Many Requests", b"busy", ["Retry-After: 1"])
        if path == "/fail":
            return self.send("500 Internal Server Error", b"oops")
        if path == "/loop":
            return self.send("302 Found", b"", ["Location: /loop"])
        if path == "/endless":
            self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n")
            while True:
                self.request.sendall(b"x" * 1024)
                time.sleep(0.01)
        if path == "/stats":
            with lock:
                data = {"max_per_host": max_active, "times": times}
                return self.send("200 OK", json.dumps(data).encode())
        if path == "/reset-stats":
            with lock:
                max_active.clear()
                times.clear()
            return self.send("200 OK", b"")
        return self.send("404 Not Found", b"")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    options = parser.parse_args()
    server = Server(("0.0.0.0", 0), Handler)
    part = options.port_file + ".part"
    with open(part, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(part, options.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
