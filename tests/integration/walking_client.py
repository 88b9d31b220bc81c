#!/usr/bin/env python3
"""A scripted protocol client on loopback: joins a host, walks and turns for a
while, then either leaves the socket silent (the host must time it out) or
keeps answering pings until the host closes. It prints the last position the
host reported for it, as hex of the record bytes 41-57 (cell, layer, offsets,
angle), once it has stood still for two reports.

    walking_client.py HOST PORT NAME PASSWORD SECONDS (silent|answer)
"""
import socket
import struct
import sys
import time

CLIENT_JOIN, CLIENT_LOGIN, CLIENT_MAXDOWN = 10, 11, 12
CLIENT_REQUEST_ALL, CLIENT_REQUEST_PLAYERS, CLIENT_ALIVE = 13, 14, 70
KEY_UP, KEY_DOWN = 1, 2
SERVER_JOIN_ACCEPT, SERVER_LOGIN_ACCEPT, SERVER_MAPNAME = 110, 111, 113
SERVER_ALL_SENT, SERVER_JOIN_DONE, SERVER_CLOSED = 118, 119, 130
SERVER_PLAYER_STATE, SERVER_PING = 153, 170
DENY_JOIN, DENY_LOGIN = 120, 121
FORWARD, TURN_LEFT = 5, 4
POSITION = slice(41, 58)
STATE_HEADER = 7


def main():
    host, port, name, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    seconds, mode = float(sys.argv[5]), sys.argv[6]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.connect((host, port))
    slot = None
    positions = []

    def handle(data):
        if data[0] in (DENY_JOIN, DENY_LOGIN):
            sys.exit("refused: " + data[1:].decode(errors="replace"))
        if data[0] == SERVER_PING and slot is not None:
            sock.send(struct.pack("<BH", CLIENT_ALIVE, slot))
        if data[0] == SERVER_PLAYER_STATE and slot is not None:
            if struct.unpack_from("<H", data, 1)[0] == slot:
                positions.append(data[STATE_HEADER:][POSITION])
        return data[0]

    def await_type(wanted, ask, limit=20.0):
        end = time.time() + limit
        sock.send(ask)
        while time.time() < end:
            sock.settimeout(max(0.01, end - time.time()))
            try:
                data = sock.recv(65536)
            except socket.timeout:
                break
            if handle(data) == wanted:
                return data
        sys.exit("no answer %d" % wanted)

    slot = struct.unpack_from("<H", await_type(SERVER_JOIN_ACCEPT, bytes([CLIENT_JOIN])), 1)[0]
    login = struct.pack("<BH", CLIENT_LOGIN, slot) + name.encode() + b"\0" + password.encode()
    await_type(SERVER_LOGIN_ACCEPT, login)
    await_type(SERVER_MAPNAME, struct.pack("<BHI", CLIENT_MAXDOWN, slot, 1000000))
    await_type(SERVER_ALL_SENT, struct.pack("<BH", CLIENT_REQUEST_ALL, slot))
    await_type(SERVER_JOIN_DONE, struct.pack("<BH", CLIENT_REQUEST_PLAYERS, slot))

    def pump(duration):
        end = time.time() + duration
        while time.time() < end:
            sock.settimeout(max(0.01, end - time.time()))
            try:
                if handle(sock.recv(65536)) == SERVER_CLOSED:
                    return True
            except socket.timeout:
                pass
        return False

    for action in (FORWARD, TURN_LEFT):
        sock.send(struct.pack("<BHB", KEY_DOWN, slot, action))
    pump(seconds)
    for action in (FORWARD, TURN_LEFT):
        sock.send(struct.pack("<BHB", KEY_UP, slot, action))
    # Standing still: two reports alike.
    end = time.time() + 10
    first = len(positions)
    while time.time() < end:
        pump(0.2)
        if len(positions) >= first + 2 and positions[-1] == positions[-2]:
            break
    else:
        sys.exit("never stood still")
    print(positions[-1].hex(), flush=True)
    if mode == "silent":
        sock.close()
        return
    # Answer pings until the host closes.
    while not pump(1.0):
        pass


if __name__ == "__main__":
    main()
