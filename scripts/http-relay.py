#!/usr/bin/env python3
"""A plain HTTP proxy for APT in a network namespace of scripts/fresh-machine.sh.

Listens on the address given (this machine's end of the namespace's private link) and
relays each connection to the host that its first request names, on port 80 only, then
passes the bytes both ways unchanged (APT keeps a connection to one host). Ends when the
process that started it ends (its parent's pid is watched), or on SIGTERM.
Usage: http-relay.py ADDRESS PORT PARENT_PID
"""
import os
import socket
import sys
import threading
import time
from urllib.parse import urlsplit


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(client):
    upstream = None
    try:
        client.settimeout(60)
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(65536)
            if not chunk:
                return
            head += chunk
            if len(head) > 65536:
                return
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split()
        if len(parts) != 3 or parts[0] not in ("GET", "HEAD"):
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        url = urlsplit(parts[1])
        if url.scheme != "http" or not url.hostname or url.port not in (None, 80):
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection((url.hostname, 80), timeout=60)
        client.settimeout(None)
        upstream.settimeout(None)
        upstream.sendall(head)
        back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        back.start()
        pump(client, upstream)
        back.join()
    except OSError:
        pass
    finally:
        client.close()
        if upstream is not None:
            upstream.close()


def main():
    address, port, parent = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(64)

    def watch_parent():
        while True:
            try:
                os.kill(parent, 0)
            except OSError:
                os._exit(0)
            time.sleep(2)

    threading.Thread(target=watch_parent, daemon=True).start()
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    main()
