/*
 * Sends and receives IPv4 datagrams on one non-blocking socket, and replies to each peer from the
 * local address that peer's last datagram arrived at. Receive reads the IP_PKTINFO blocks that
 * Bind switches on and stores each peer's local address in localAddressOf_. Send looks that
 * address up and either sends at once through SendNow or, while a hold is in force, appends the
 * datagram to heldBytes_ and held_. FlushHeld sends the queue with sendmmsg when the last hold is
 * released, when the queue is full, on rebind and on destruction. An EINVAL on a send with a set
 * source drops that peer's entry and resends through plain sendto.
 */
#include "platform/posix/PosixUdpEndpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// One datagram's buffer and peer address, with room for one IP_PKTINFO block.
struct PacketInfoMessage {
  // The header points at the caller's peer and data and at this object's own iov and control, so
  // the object must stay put and must not outlive those buffers; deleting the copy also removes
  // the implicit move.
  PacketInfoMessage(sockaddr_in& peer, void* data, size_t length) : iov{data, length} {
    header.msg_name = &peer;
    header.msg_namelen = sizeof peer;
    header.msg_iov = &iov;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  PacketInfoMessage(const PacketInfoMessage&) = delete;
  PacketInfoMessage& operator=(const PacketInfoMessage&) = delete;

  iovec iov;
  // Holds exactly one in_pktinfo block, aligned so that CMSG_FIRSTHDR can read a cmsghdr at its
  // start.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr header{};
};

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(address);
  to.sin_port = htons(port);
  return to;
}

// Asks for one datagram to leave from the local address (network order).
void SetSource(msghdr& header, uint32_t local) {
  // The caller must already have set msg_control and msg_controllen to room for a block, or
  // CMSG_FIRSTHDR has nothing to return.
  cmsghdr* block = CMSG_FIRSTHDR(&header);
  block->cmsg_level = IPPROTO_IP;
  block->cmsg_type = IP_PKTINFO;
  block->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_spec_dst.s_addr = local;
  std::memcpy(CMSG_DATA(block), &info, sizeof info);
}

}  // namespace

// Index i of every array belongs to the i-th held datagram; the headers point into peers, buffers
// and controls, which stay in place because the struct is heap-allocated once and reused.
struct PosixUdpEndpoint::BatchHeaders {
  struct Control {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
  };
  std::array<mmsghdr, kBatchMessages> messages;
  std::array<iovec, kBatchMessages> buffers;
  std::array<sockaddr_in, kBatchMessages> peers;
  std::array<Control, kBatchMessages> controls;
};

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
    // The four-digit cap keeps value below 10000 before the 255 check; a fifth digit stays unread
    // and then fails as a missing dot or as trailing text.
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

PosixUdpEndpoint::PosixUdpEndpoint() = default;

PosixUdpEndpoint::~PosixUdpEndpoint() {
  FlushHeld();
  if (fd_ >= 0) close(fd_);
}

bool PosixUdpEndpoint::Bind(uint16_t localPort, std::string& error) {
  // Held datagrams go out on the old socket before it is closed.
  FlushHeld();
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
  // Each datagram then tells which local address it was sent to.
  const int on = 1;
  (void)setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  localPort_ = ntohs(addr.sin_port);
  // Addresses learned on the old socket are dropped with it.
  localAddressOf_.clear();
  fd_ = fd;
  return true;
}

// A host that is not a dotted quad, a name for instance, leaves remoteAddress_ empty, and the next
// Send throws.
void PosixUdpEndpoint::SetRemote(const std::string& host, uint16_t port) {
  // Parsed once here: a host sends many datagrams to each remote it sets.
  remoteAddress_ = ParseDottedQuad(host);
  remotePort_ = port;
}

void PosixUdpEndpoint::Send(const uint8_t* data, size_t length) {
  // The remote is checked before the socket, so a Send with an unparsed remote throws even while
  // unbound.
  const std::optional<uint32_t> address = remoteAddress_;
  if (!address) throw UdpError("Null Remote Address");
  if (fd_ < 0) return;
  HeldSend send{*address, remotePort_, 0, 0, length};
  const auto local = localAddressOf_.find(PeerKey(*address, remotePort_));
  if (local != localAddressOf_.end()) send.local = local->second;
  if (holds_ == 0) {
    SendNow(send, data);
    return;
  }
  // The full batch leaves first, so a flush never holds more than kBatchMessages datagrams, which
  // the batch arrays need; a single datagram larger than kBatchBytes is held alone.
  if (held_.size() == kBatchMessages || heldBytes_.size() + length > kBatchBytes) FlushHeld();
  // An offset, not a pointer, is kept because the insert may reallocate heldBytes_.
  send.offset = heldBytes_.size();
  heldBytes_.insert(heldBytes_.end(), data, data + length);
  held_.push_back(send);
}

void PosixUdpEndpoint::ReleaseSends() {
  // Extra releases leave holds_ at 0, and only the release that ends the last hold flushes.
  if (holds_ > 0 && --holds_ == 0) FlushHeld();
}

// UDP gives no delivery promise; a full socket buffer loses a datagram like
// the network would.
void PosixUdpEndpoint::SendNow(const HeldSend& send, const uint8_t* data) {
  sockaddr_in to = SocketAddress(send.address, send.port);
  if (send.local != 0) {
    PacketInfoMessage message(to, const_cast<uint8_t*>(data), send.length);
    SetSource(message.header, send.local);
    // Only EINVAL falls through to the plain sendto below; success or any other error returns
    // here.
    if (sendmsg(fd_, &message.header, 0) >= 0 || errno != EINVAL) return;
    // An address no datagram can come from (a broadcast the peer wrote to):
    // the kernel picks the source from now on.
    localAddressOf_.erase(PeerKey(send.address, send.port));
  }
  (void)sendto(fd_, data, send.length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void PosixUdpEndpoint::FlushHeld() {
  if (held_.empty()) return;
  if (fd_ < 0) {
    held_.clear();
    heldBytes_.clear();
    return;
  }
  // Allocated at the first flush and kept afterwards.
  if (!batchHeaders_) batchHeaders_ = std::make_unique<BatchHeaders>();
  BatchHeaders& batch = *batchHeaders_;
  const size_t count = held_.size();
  for (size_t i = 0; i < count; ++i) {
    const HeldSend& send = held_[i];
    batch.peers[i] = SocketAddress(send.address, send.port);
    batch.buffers[i] = {heldBytes_.data() + send.offset, send.length};
    msghdr& header = batch.messages[i].msg_hdr;
    // Zeroed because a reused slot may still point at a control block from an earlier flush.
    header = msghdr{};
    header.msg_name = &batch.peers[i];
    header.msg_namelen = sizeof(sockaddr_in);
    header.msg_iov = &batch.buffers[i];
    header.msg_iovlen = 1;
    if (send.local != 0) {
      header.msg_control = batch.controls[i].bytes;
      header.msg_controllen = sizeof batch.controls[i].bytes;
      SetSource(header, send.local);
    }
  }
  size_t next = 0;
  while (next < count) {
    // sendmmsg reports how many went out from next on; after a partial count the loop resumes at
    // the first unsent datagram.
    const int sent = sendmmsg(fd_, &batch.messages[next], static_cast<unsigned>(count - next), 0);
    if (sent > 0) {
      next += static_cast<size_t>(sent);
      continue;
    }
    if (errno == EINTR) continue;
    // The datagram at `next` failed alone; the rest still go.
    if (errno == EINVAL && held_[next].local != 0) {
      HeldSend plain = held_[next];
      plain.local = 0;
      localAddressOf_.erase(PeerKey(plain.address, plain.port));
      SendNow(plain, heldBytes_.data() + plain.offset);
    }
    ++next;
  }
  // Cleared only after every datagram is tried, because the iovecs point into heldBytes_.
  held_.clear();
  heldBytes_.clear();
}

// The returned length can exceed capacity, and the bytes past capacity are lost. Each read also
// refreshes the sender's entry in localAddressOf_.
std::optional<size_t> PosixUdpEndpoint::Receive(uint8_t* buffer, size_t capacity,
                                                DatagramSource& source) {
  if (fd_ < 0) return std::nullopt;
  sockaddr_in from{};
  PacketInfoMessage message(from, buffer, capacity);
  // MSG_TRUNC reports the real size, so callers can tell an oversized datagram.
  const ssize_t n = recvmsg(fd_, &message.header, MSG_TRUNC);
  // Any error, including EAGAIN on an empty socket, reads as nothing received.
  if (n < 0) return std::nullopt;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message.header); header != nullptr;
       header = CMSG_NXTHDR(&message.header, header)) {
    if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo info{};
    std::memcpy(&info, CMSG_DATA(header), sizeof info);
    // The local address, not the header's destination: for a broadcast query the
    // destination is the broadcast address, which no reply may come from.
    RememberLocalAddress(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port),
                         info.ipi_spec_dst.s_addr);
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  source.host = text;
  source.port = ntohs(from.sin_port);
  return static_cast<size_t>(n);
}

// A known peer is updated in place and never causes an eviction; a new peer at the limit evicts
// whichever entry begin() yields, in no set order.
void PosixUdpEndpoint::RememberLocalAddress(uint32_t peer, uint16_t port, uint32_t local) {
  const uint64_t key = PeerKey(peer, port);
  const auto known = localAddressOf_.find(key);
  if (known != localAddressOf_.end()) {
    known->second = local;
    return;
  }
  // Senders are untrusted: a flood of made-up sources must not grow the table.
  if (localAddressOf_.size() >= kMaxRememberedPeers) localAddressOf_.erase(localAddressOf_.begin());
  localAddressOf_.emplace(key, local);
}

}  // namespace platform
