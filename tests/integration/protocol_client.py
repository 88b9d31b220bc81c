"""A scripted protocol client on loopback: the join sequence and the
datagrams every scripted client answers (pings), shared by the process
tests and the benchmarks."""
import socket
import struct
import sys
import time

CLIENT_JOIN, CLIENT_LOGIN, CLIENT_MAXDOWN = 10, 11, 12
CLIENT_REQUEST_ALL, CLIENT_REQUEST_PLAYERS, CLIENT_ALIVE = 13, 14, 70
KEY_UP, KEY_DOWN = 1, 2
CHAT = 60
SERVER_JOIN_ACCEPT, SERVER_LOGIN_ACCEPT, SERVER_MAPNAME = 110, 111, 113
SERVER_ALL_SENT, SERVER_JOIN_DONE, SERVER_CLOSED = 118, 119, 130
SERVER_PLAYER_STATE, SERVER_PING = 153, 170
DENY_JOIN, DENY_LOGIN = 120, 121


class ProtocolClient:
    """One peer. `on_datagram` sees every datagram after the ping answer."""

    def __init__(self, host, port, on_datagram=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.connect((host, port))
        self.slot = None
        self.on_datagram = on_datagram

    def handle(self, data):
        if data[0] in (DENY_JOIN, DENY_LOGIN):
            sys.exit("refused: " + data[1:].decode(errors="replace"))
        if data[0] == SERVER_PING and self.slot is not None:
            self.sock.send(struct.pack("<BH", CLIENT_ALIVE, self.slot))
        if self.on_datagram:
            self.on_datagram(data)
        return data[0]

    def await_type(self, wanted, ask, limit=20.0):
        end = time.time() + limit
        self.sock.send(ask)
        while time.time() < end:
            self.sock.settimeout(max(0.01, end - time.time()))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                break
            if self.handle(data) == wanted:
                return data
        sys.exit("no answer %d" % wanted)

    def join(self, name, password):
        accept = self.await_type(SERVER_JOIN_ACCEPT, bytes([CLIENT_JOIN]))
        slot = self.slot = struct.unpack_from("<H", accept, 1)[0]
        login = struct.pack("<BH", CLIENT_LOGIN, slot) + name.encode() + b"\0" + password.encode()
        self.await_type(SERVER_LOGIN_ACCEPT, login)
        self.await_type(SERVER_MAPNAME, struct.pack("<BHI", CLIENT_MAXDOWN, slot, 1000000))
        self.await_type(SERVER_ALL_SENT, struct.pack("<BH", CLIENT_REQUEST_ALL, slot))
        self.await_type(SERVER_JOIN_DONE, struct.pack("<BH", CLIENT_REQUEST_PLAYERS, slot))

    def send(self, data):
        self.sock.send(data)

    def pump(self, duration):
        """Answers the host for `duration` seconds; True once it closes."""
        end = time.time() + duration
        while time.time() < end:
            self.sock.settimeout(max(0.01, end - time.time()))
            try:
                if self.handle(self.sock.recv(65536)) == SERVER_CLOSED:
                    return True
            except socket.timeout:
                pass
        return False

    def close(self):
        self.sock.close()
