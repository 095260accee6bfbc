#!/usr/bin/env python3
"""Runs tinyproxy on loopback for a test, with its own configuration.

Usage:
  python3 tests/support/tinyproxy_server.py --port-file FILE [--listen 127.0.0.1] [--log FILE]

Writes a configuration into a fresh temporary folder, starts tinyproxy in the
foreground on a free port, writes that port to FILE (whole, then renamed into
place) once the proxy accepts connections, and stops tinyproxy and removes the
folder on SIGTERM or SIGINT, or when tinyproxy ends. tinyproxy's own log goes
to --log FILE, else to this script's standard error. The proxy allows every
client on the listen address, CONNECT to any port (for HTTPS tunnels) and adds
its Via header, so a request that passed through it can be told apart.
"""

import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1


def die_with_parent():
    # tinyproxy must not outlive this script, even when the script is killed
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def free_port(host):
    with socket.socket() as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


def accepting(host, port):
    try:
        with socket.create_connection((host, port), timeout=0.2):
            return True
    except OSError:
        return False


def start(folder, host, log):
    port = free_port(host)
    config = os.path.join(folder, "tinyproxy.conf")
    with open(config, "w") as out:
        out.write("Port %d\nListen %s\nTimeout 60\nMaxClients 50\nLogLevel Info\n"
                  "PidFile \"%s\"\n" % (port, host, os.path.join(folder, "tinyproxy.pid")))
    proxy = subprocess.Popen(["tinyproxy", "-d", "-c", config], stdout=log, stderr=log,
                             preexec_fn=die_with_parent)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if proxy.poll() is not None:
            return None, None  # most likely the port was taken meanwhile
        if accepting(host, port):
            return proxy, port
        time.sleep(0.02)
    proxy.kill()
    proxy.wait()
    return None, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--log")
    options = parser.parse_args()
    log = open(options.log, "ab") if options.log else sys.stderr

    folder = tempfile.mkdtemp(prefix="srcpick-tinyproxy-")
    proxy = None
    try:
        for _ in range(5):
            proxy, port = start(folder, options.listen, log)
            if proxy:
                break
        if not proxy:
            print("tinyproxy_server: tinyproxy did not start", file=sys.stderr)
            return 1

        def stop(*_):
            proxy.terminate()

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)
        with open(options.port_file + ".part", "w") as out:
            out.write("%d\n" % port)
        os.replace(options.port_file + ".part", options.port_file)
        proxy.wait()
        return 0
    finally:
        if proxy and proxy.poll() is None:
            proxy.kill()
            proxy.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
