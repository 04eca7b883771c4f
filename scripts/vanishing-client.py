#!/usr/bin/env python3
"""One stream client for scripts/bench-vanished-clients.sh: opens GET TARGET
on HOST:PORT over Server-Sent Events (sse) or WebSocket (ws), says "ready" on
its first bytes, then reads everything; a WebSocket client also pings every
2 s, as a browser's page stays heard. On SIGUSR1 it stops reading and saying
anything, its connection left open (a page frozen, its system still
acknowledging). Runs until killed."""
import os
import signal
import socket
import sys
import time

host, port, kind, target = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
conn = socket.create_connection((host, port), timeout=10)
if kind == "sse":
    conn.sendall(f"GET {target} HTTP/1.1\r\nHost: rig\r\n\r\n".encode())
else:
    conn.sendall(
        (f"GET {target} HTTP/1.1\r\nHost: rig\r\nUpgrade: websocket\r\n"
         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n").encode())
conn.settimeout(0.5)
reading = True


def stop_reading(*_):
    global reading
    reading = False


signal.signal(signal.SIGUSR1, stop_reading)
ready = False
last_ping = time.monotonic()
while reading:
    try:
        data = conn.recv(256 * 1024)
        if not data:
            break
        if not ready:
            ready = True
            print("ready", flush=True)
    except socket.timeout:
        pass
    except OSError:
        break
    if kind == "ws" and time.monotonic() - last_ping >= 2:
        last_ping = time.monotonic()
        try:
            conn.send(b"\x89\x80" + os.urandom(4))  # an empty masked ping
        except OSError:
            break
# Stopped reading, or the server has closed: the connection stays as it is.
while True:
    time.sleep(60)
