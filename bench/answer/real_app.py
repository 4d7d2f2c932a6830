#!/usr/bin/env python3
"""Peak resident size of the real app (build/app/qt/kerrow, or KERROW_APP)
when the account service's answer to its start-up load never ends: a
loopback server answers every request with a chunked body of 256 KiB
chunks, for ever, as fast as it is read. The app starts headless with a
stored account, so it loads that account's record at once, under each
record limit (`largestRecordBytes`). The same start against a server that
answers at once with a 500 is the baseline; the difference is what the
endless answer cost (the aim: at most the limit plus 50 MB). Prints the
figures and whether the app said why it gave up; asserts nothing.

  bench/answer/real_app.py [SECONDS]

On the shared 15-core machine (load about 30): with the limits 1, 64 and
256 MiB the endless answer cost 0.8, 63.8 and 262.5 MB over a baseline of
58 MB, each given up with its reason in the debug log.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
app = os.environ.get("KERROW_APP", os.path.join(top, "build", "app", "qt", "kerrow"))
seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 8

CHUNK = b"%x\r\n" % (256 * 1024) + b" " * (256 * 1024) + b"\r\n"


def serve(endless):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)

    def answer(client):
        try:
            data = b""
            while b"\r\n\r\n" not in data:
                part = client.recv(65536)
                if not part:
                    return
                data += part
            if not endless:
                client.sendall(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                               b"Content-Length: 2\r\nConnection: close\r\n\r\n{}")
                return
            client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                           b"Transfer-Encoding: chunked\r\n\r\n")
            while True:
                client.sendall(CHUNK)
        except OSError:
            pass
        finally:
            client.close()

    def accept():
        while True:
            try:
                client, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=answer, args=(client,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return server


def status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(endless, limit):
    server = serve(endless)
    folder = tempfile.mkdtemp(prefix="kerrow-realapp-")
    try:
        with open(os.path.join(folder, "preferences.json"), "w") as out:
            json.dump({"ln": {"text": "EN"}, "uid": {"text": "stored-account"}}, out)
        settings = os.path.join(folder, "settings.json")
        with open(settings, "w") as out:
            json.dump({"accountServiceBaseAddress": "http://127.0.0.1:%d" % server.getsockname()[1],
                       "dataFolder": folder, "muted": True, "liveUpdates": False,
                       "largestRecordBytes": limit}, out)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        env.pop("KERROW_SETTINGS", None)
        process = subprocess.Popen([app, "--settings", settings, "--quit-after", str(seconds)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        peak = 0
        while process.poll() is None:
            peak = max(peak, status_kib(process.pid, "VmHWM:"))
            time.sleep(0.02)
        log = open(os.path.join(folder, "debug.log"), errors="replace").read() if os.path.exists(
            os.path.join(folder, "debug.log")) else ""
        return peak, "larger than" in log
    finally:
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    print(f"the real app, {seconds:.0f} s from start; peak resident size in MB")
    print(f"  {'record limit MB':>16} {'baseline':>9} {'endless':>9} {'growth':>8}  given up with a reason")
    for limit in (1 << 20, 64 << 20, 256 << 20):
        base, _ = run(False, limit)
        peak, said = run(True, limit)
        print(f"  {limit / 1048576:16.0f} {base / 1024:9.1f} {peak / 1024:9.1f} {(peak - base) / 1024:8.1f}  "
              f"{'yes' if said else 'no'}")


main()
