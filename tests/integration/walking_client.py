#!/usr/bin/env python3
"""A scripted protocol client on loopback: joins a host, walks and turns for a
while, then either leaves the socket silent (the host must time it out) or
keeps answering pings until the host closes. It prints the last position the
host reported for it, as hex of the record bytes 41-57 (cell, layer, offsets,
angle), once it has stood still for two reports.

    walking_client.py HOST PORT NAME PASSWORD SECONDS (silent|answer)
"""
import struct
import sys
import time

from protocol_client import KEY_DOWN, KEY_UP, SERVER_PLAYER_STATE, ProtocolClient

FORWARD, TURN_LEFT = 5, 4
POSITION = slice(41, 58)
STATE_HEADER = 7


def main():
    host, port, name, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    seconds, mode = float(sys.argv[5]), sys.argv[6]
    positions = []
    client = ProtocolClient(host, port)

    def own_position(data):
        if data[0] == SERVER_PLAYER_STATE and client.slot is not None:
            if struct.unpack_from("<H", data, 1)[0] == client.slot:
                positions.append(data[STATE_HEADER:][POSITION])

    client.on_datagram = own_position
    client.join(name, password)
    slot = client.slot

    for action in (FORWARD, TURN_LEFT):
        client.send(struct.pack("<BHB", KEY_DOWN, slot, action))
    client.pump(seconds)
    for action in (FORWARD, TURN_LEFT):
        client.send(struct.pack("<BHB", KEY_UP, slot, action))
    # Standing still: two reports alike.
    end = time.time() + 10
    first = len(positions)
    while time.time() < end:
        client.pump(0.2)
        if len(positions) >= first + 2 and positions[-1] == positions[-2]:
            break
    else:
        sys.exit("never stood still")
    print(positions[-1].hex(), flush=True)
    if mode == "silent":
        client.close()
        return
    # Answer pings until the host closes.
    while not client.pump(1.0):
        pass


if __name__ == "__main__":
    main()
