// A UDP relay on loopback that loses datagrams: every peer that writes to
// the relay's port gets a socket of its own towards the server, so the
// server sees one peer per client, and each datagram either way is dropped
// with the given chance. Runs until SIGTERM or SIGINT, then prints what it
// forwarded and dropped.
//
//   lossy_relay LISTEN_PORT SERVER_PORT DROP_PERCENT SEED
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Only RequestStop sets this. The loop tests it on each pass, and poll's 200 ms timeout bounds how
// long a stop can wait when no datagrams arrive.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

// Peers past this many are ignored, so a flood cannot open sockets without end.
constexpr size_t kMaxPeers = 512;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Port 0 gives a kernel-chosen port. The function returns -1 on failure, closing the socket if
// bind was what failed.
int BoundSocket(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = Loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// client is the address seen on the listen port, and upstream is that client's own socket towards
// the server, so a reply read on upstream maps back to exactly one client.
struct Peer {
  sockaddr_in client{};
  int upstream = -1;
};

struct Counts {
  uint64_t forwarded = 0;
  uint64_t dropped = 0;
};

bool ParsePort(const char* text, uint16_t& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number from 0 to 65535: "", "80x" and "-1" are refused, while 0 is
  // accepted.
  if (end == text || *end != 0 || value < 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t listenPort = 0;
  uint16_t serverPort = 0;
  if (argc != 5 || !ParsePort(argv[1], listenPort) || !ParsePort(argv[2], serverPort)) {
    std::fprintf(stderr, "usage: lossy_relay LISTEN_PORT SERVER_PORT DROP_PERCENT SEED\n");
    return 2;
  }
  // atoi turns non-numeric text into 0, which means no drops; 100 or more drops everything.
  const int dropPercent = std::atoi(argv[3]);
  std::mt19937 random(static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
  std::uniform_int_distribution<int> percent(0, 99);
  // Draws run from 0 to 99, so a dropPercent of 30 drops on 30 of the 100 values. The same seed
  // and the same order of datagrams give the same drops.
  auto lose = [&] { return percent(random) < dropPercent; };

  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  const int listenFd = BoundSocket(listenPort);
  if (listenFd < 0) {
    std::perror("lossy_relay: bind");
    return 1;
  }
  const sockaddr_in server = Loopback(serverPort);
  std::vector<Peer> peers;
  Counts up;    // client to server
  Counts down;  // server to client
  std::array<uint8_t, 65536> buffer{};

  while (stopRequested == 0) {
    // fds is rebuilt on each pass, with fds[i] for i ≥ 1 matching peers[i - 1]; the downstream
    // loop relies on this. A peer added during a pass has no entry until the next pass.
    std::vector<pollfd> fds{{listenFd, POLLIN, 0}};
    for (const Peer& peer : peers) fds.push_back({peer.upstream, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 200) <= 0) continue;

    if ((fds[0].revents & POLLIN) != 0) {
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t length = ::recvfrom(listenFd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (length >= 0) {
        Peer* peer = nullptr;
        for (Peer& known : peers) {
          if (known.client.sin_addr.s_addr == from.sin_addr.s_addr &&
              known.client.sin_port == from.sin_port) {
            peer = &known;
          }
        }
        // Each new client gets its own upstream socket, so the server sees a distinct port per
        // client. Beyond kMaxPeers, or if the socket fails, the datagram is discarded without
        // being counted.
        if (peer == nullptr && peers.size() < kMaxPeers) {
          const int upstream = BoundSocket(0);
          if (upstream >= 0) {
            peers.push_back({from, upstream});
            peer = &peers.back();
          }
        }
        if (peer != nullptr) {
          if (lose()) {
            ++up.dropped;
          } else {
            ++up.forwarded;
            ::sendto(peer->upstream, buffer.data(), static_cast<size_t>(length), 0,
                     reinterpret_cast<const sockaddr*>(&server), sizeof server);
          }
        }
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const ssize_t length = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (length < 0) continue;
      if (lose()) {
        ++down.dropped;
        continue;
      }
      ++down.forwarded;
      // Replies leave from listenFd, so each client sees them come from the port it wrote to.
      const sockaddr_in& client = peers[i - 1].client;
      ::sendto(listenFd, buffer.data(), static_cast<size_t>(length), 0,
               reinterpret_cast<const sockaddr*>(&client), sizeof client);
    }
  }
  std::printf(
      "relay: %zu peers; to the server %llu forwarded, %llu dropped; "
      "to the clients %llu forwarded, %llu dropped\n",
      peers.size(), static_cast<unsigned long long>(up.forwarded),
      static_cast<unsigned long long>(up.dropped), static_cast<unsigned long long>(down.forwarded),
      static_cast<unsigned long long>(down.dropped));
  for (const Peer& peer : peers) ::close(peer.upstream);
  ::close(listenFd);
  return 0;
}
