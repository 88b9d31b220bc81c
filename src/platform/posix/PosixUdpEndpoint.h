// The UDP endpoint over a non-blocking POSIX socket. Bound to every local
// address, it answers each peer from the address that peer last wrote to:
// a peer trusts only answers from the address it wrote to, and the kernel
// would otherwise pick the source by its routes (127.0.0.1 for a peer that
// wrote to 127.0.1.1, say).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/UdpEndpoint.h"

namespace platform {

class PosixUdpEndpoint final : public UdpEndpoint {
 public:
  PosixUdpEndpoint();
  ~PosixUdpEndpoint() override;
  PosixUdpEndpoint(const PosixUdpEndpoint&) = delete;
  PosixUdpEndpoint& operator=(const PosixUdpEndpoint&) = delete;

  bool Bind(uint16_t localPort, std::string& error) override;
  uint16_t LocalPort() const override { return localPort_; }
  void SetRemote(const std::string& host, uint16_t port) override;
  void Send(const uint8_t* data, size_t length) override;
  std::optional<size_t> Receive(uint8_t* buffer, size_t capacity, DatagramSource& source) override;
  int Descriptor() const override { return fd_; }
  // Held sends go out with sendmmsg, kBatchMessages or kBatchBytes at a time.
  void HoldSends() override { ++holds_; }
  void ReleaseSends() override;

  static constexpr size_t kBatchMessages = 256;
  static constexpr size_t kBatchBytes = 256 * 1024;

 private:
  // Peers remembered at most; past this one is forgotten for each new one, and
  // answers to a forgotten peer go out from the address the kernel picks.
  static constexpr size_t kMaxRememberedPeers = 4096;

  // A datagram on its way: to a host-order address and port, from a local
  // address (network order; 0 = the kernel's choice), its bytes in heldBytes_.
  struct HeldSend {
    uint32_t address;
    uint16_t port;
    uint32_t local;
    size_t offset;
    size_t length;
  };

  // The system's message headers for one batch, kept between flushes.
  struct BatchHeaders;

  void SendNow(const HeldSend& send, const uint8_t* data);
  void FlushHeld();
  void RememberLocalAddress(uint32_t peer, uint16_t port, uint32_t local);
  static uint64_t PeerKey(uint32_t address, uint16_t port) {
    return (uint64_t{address} << 16) | port;
  }

  int fd_ = -1;
  uint16_t localPort_ = 0;
  std::optional<uint32_t> remoteAddress_;
  uint16_t remotePort_ = 0;
  // Peer address and port -> the local address (network order) it wrote to.
  std::unordered_map<uint64_t, uint32_t> localAddressOf_;
  int holds_ = 0;
  std::vector<HeldSend> held_;
  std::vector<uint8_t> heldBytes_;
  std::unique_ptr<BatchHeaders> batchHeaders_;
};

}  // namespace platform
