// The UDP endpoint over a non-blocking POSIX socket.
#pragma once

#include "platform/UdpEndpoint.h"

namespace platform {

class PosixUdpEndpoint final : public UdpEndpoint {
 public:
  PosixUdpEndpoint() = default;
  ~PosixUdpEndpoint() override;
  PosixUdpEndpoint(const PosixUdpEndpoint&) = delete;
  PosixUdpEndpoint& operator=(const PosixUdpEndpoint&) = delete;

  bool Bind(uint16_t localPort, std::string& error) override;
  uint16_t LocalPort() const override { return localPort_; }
  void SetRemote(const std::string& host, uint16_t port) override;
  void Send(const uint8_t* data, size_t length) override;
  std::optional<size_t> Receive(uint8_t* buffer, size_t capacity, DatagramSource& source) override;
  int Descriptor() const override { return fd_; }

 private:
  int fd_ = -1;
  uint16_t localPort_ = 0;
  std::string remoteHost_;
  uint16_t remotePort_ = 0;
};

}  // namespace platform
