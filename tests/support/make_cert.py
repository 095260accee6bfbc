#!/usr/bin/env python3
"""Makes a throw-away certificate authority and a server certificate signed by it.

Usage:
  python3 tests/support/make_cert.py DIR

Writes DIR/ca.pem (the authority a test trusts), DIR/server.pem and
DIR/server.key (for http_server.py --tls). The server certificate names
localhost, 127.0.0.1 and 127.0.0.2 and is valid for two days. EC P-256 keys,
made by the openssl command-line tool, so this takes a few milliseconds.
"""

import os
import subprocess
import sys


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "server.ext"), "w") as ext:
        ext.write("subjectAltName = DNS:localhost, IP:127.0.0.1, IP:127.0.0.2\n"
                  "basicConstraints = CA:FALSE\n"
                  "keyUsage = digitalSignature\n"
                  "extendedKeyUsage = serverAuth\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=srcpick test authority", cwd=out)
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=localhost", cwd=out)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
