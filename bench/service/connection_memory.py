#!/usr/bin/env python3
"""What a connection that never finishes costs kerrow-service, and whether
the memory comes back once it is gone. Starts the service from build/ (or
KERROW_SERVICE) on loopback, once over TLS and once plain, opens COUNT
connections (default 2000) of each kind and leaves them hanging:

- tls-pending: a TLS ClientHello sent, the server's answer never read on,
  so the server holds a handshake half done;
- tls-idle: a TLS connection that had one answer and waits for its next
  request (within the idle time-out);
- slow-body: a save whose Content-Length says 60,000 bytes, with the header
  and 1,000 bytes of the body sent.

For each it prints the service's resident size before, with the connections
open (and per connection) and 3 s after they were closed.

  bench/service/connection_memory.py [COUNT]
"""
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
binary = os.environ.get("KERROW_SERVICE", os.path.join(top, "build", "service", "kerrow-service"))
count = int(sys.argv[1]) if len(sys.argv) > 1 else 2000


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def start(folder, extra):
    port_file = os.path.join(folder, "port")
    args = [binary, "--listen", "127.0.0.1", "--port", "0", "--port-file", port_file,
            "--data-dir", os.path.join(folder, "data"), "--access-log", "off", "--threads", "2",
            "--metrics-port", "0", "--read-timeout", "120", "--max-client-connections", "0",
            "--max-connections", str(count + 100)] + extra
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(port_file) and open(port_file).read().strip():
            return process, int(open(port_file).read().split()[0])
        time.sleep(0.05)
    process.kill()
    sys.exit("the service did not start")


def tls_pending(port):
    raw = socket.create_connection(("127.0.0.1", port))
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    half = context.wrap_bio(incoming, outgoing)
    try:
        half.do_handshake()
    except ssl.SSLWantReadError:
        pass
    raw.sendall(outgoing.read())
    return raw, half


def tls_idle(port):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    tls = context.wrap_socket(socket.create_connection(("127.0.0.1", port)))
    tls.sendall(b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    answer = b""
    while b"\r\n\r\n" not in answer or not answer.endswith(b"}"):
        answer += tls.recv(4096)
    return tls, None


def slow_body(port):
    raw = socket.create_connection(("127.0.0.1", port))
    raw.sendall(b"POST /prod/saveusersettings HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                b"Content-Type: application/json\r\nContent-Length: 60000\r\n\r\n" + b"{" + b" " * 999)
    return raw, None


def measure(name, extra, connect):
    folder = tempfile.mkdtemp(prefix="kerrow-connmem-")
    process, port = start(folder, extra)
    try:
        time.sleep(0.5)
        before = rss_kib(process.pid)
        held = [connect(port) for _ in range(count)]
        time.sleep(2)
        during = rss_kib(process.pid)
        for raw, _ in held:
            raw.close()
        held.clear()
        time.sleep(3)
        after = rss_kib(process.pid)
        per = (during - before) / count
        print(f"  {name:<12} {before / 1024:8.1f} {during / 1024:8.1f} {per:10.1f} {after / 1024:8.1f}"
              f" {(after - before) / 1024:9.1f}")
    finally:
        process.terminate()
        process.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    folder = tempfile.mkdtemp(prefix="kerrow-connmem-cert-")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "1", "-subj", "/CN=localhost", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"{count} connections of each kind; resident size in MB, per connection in KiB")
    print(f"  {'kind':<12} {'before':>8} {'open':>8} {'KiB each':>10} {'closed':>8} {'retained':>9}")
    measure("tls-pending", ["--tls-cert", cert, "--tls-key", key], tls_pending)
    measure("tls-idle", ["--tls-cert", cert, "--tls-key", key], tls_idle)
    measure("slow-body", [], slow_body)
    shutil.rmtree(folder, ignore_errors=True)


main()
