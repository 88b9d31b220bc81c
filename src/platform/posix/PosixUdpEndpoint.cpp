#include "platform/posix/PosixUdpEndpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<uint32_t> ParseDottedQuad(const std::string& text) {
  uint32_t address = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t digits = 0;
    uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

PosixUdpEndpoint::~PosixUdpEndpoint() {
  if (fd_ >= 0) close(fd_);
}

bool PosixUdpEndpoint::Bind(uint16_t localPort, std::string& error) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(localPort);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error = "UDP port " + std::to_string(localPort) + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  localPort_ = ntohs(addr.sin_port);
  fd_ = fd;
  return true;
}

void PosixUdpEndpoint::SetRemote(const std::string& host, uint16_t port) {
  remoteHost_ = host;
  remotePort_ = port;
}

void PosixUdpEndpoint::Send(const uint8_t* data, size_t length) {
  const auto address = ParseDottedQuad(remoteHost_);
  if (!address) throw UdpError("Null Remote Address");
  if (fd_ < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(*address);
  to.sin_port = htons(remotePort_);
  // UDP gives no delivery promise; a full socket buffer loses this datagram like the network would.
  (void)sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<size_t> PosixUdpEndpoint::Receive(uint8_t* buffer, size_t capacity,
                                                DatagramSource& source) {
  if (fd_ < 0) return std::nullopt;
  sockaddr_in from{};
  socklen_t len = sizeof from;
  // MSG_TRUNC reports the real size, so callers can tell an oversized datagram.
  const ssize_t n =
      recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  source.host = text;
  source.port = ntohs(from.sin_port);
  return static_cast<size_t>(n);
}

}  // namespace platform
