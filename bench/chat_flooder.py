#!/usr/bin/env python3
"""Joins a host as a protocol client and floods it with CHAT texts: `burst`
texts of `size` bytes at once, then `rate` a second for `seconds`. Prints how
many it sent.

    chat_flooder.py HOST PORT NAME PASSWORD SECONDS [burst=40] [rate=40] [size=32000]
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from protocol_client import CHAT, ProtocolClient  # noqa: E402


def main():
    host, port, name, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    seconds = float(sys.argv[5])
    burst = int(sys.argv[6]) if len(sys.argv) > 6 else 40
    rate = int(sys.argv[7]) if len(sys.argv) > 7 else 40
    size = int(sys.argv[8]) if len(sys.argv) > 8 else 32000
    client = ProtocolClient(host, port)
    client.join(name, password)
    sent = 0

    def text(n):
        line = ("flood %d " % n).encode()
        return struct.pack("<BH", CHAT, client.slot) + (line * (size // len(line) + 1))[:size]

    for _ in range(burst):
        client.send(text(sent))
        sent += 1
    end = time.time() + seconds
    while time.time() < end:
        client.send(text(sent))
        sent += 1
        client.pump(1.0 / rate)
    print(sent, flush=True)


if __name__ == "__main__":
    main()
