#!/usr/bin/env python3
"""One stream client for scripts/bench-vanished-clients.sh: opens GET TARGET
on HOST:PORT over Server-Sent Events (sse) or WebSocket (ws), says "ready" on
its first bytes, then reads everything; a WebSocket client also pings every
2 s, as a browser's page stays heard. Runs until killed (or paused)."""
import os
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
ready = False
last_ping = time.monotonic()
while True:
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
# The server has closed: stay, as a vanished device's stack would not tell.
while True:
    time.sleep(60)
