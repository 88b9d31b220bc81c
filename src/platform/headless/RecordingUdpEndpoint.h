// A UDP endpoint for tests: every datagram sent is kept with the remote it
// went to and whether sends were held then; nothing is ever received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/UdpEndpoint.h"

namespace platform {

class RecordingUdpEndpoint : public UdpEndpoint {
 public:
  struct Sent {
    std::string host;
    uint16_t port;
    std::vector<uint8_t> bytes;
    bool held = false;
  };
  // The log outlives the endpoint, which the network object usually owns.
  explicit RecordingUdpEndpoint(std::vector<Sent>& log) : log_(log) {}
  bool Bind(uint16_t port, std::string&) override {
    port_ = port;
    return true;
  }
  uint16_t LocalPort() const override { return port_; }
  void SetRemote(const std::string& host, uint16_t port) override {
    host_ = host;
    remotePort_ = port;
  }
  void Send(const uint8_t* data, size_t length) override {
    log_.push_back({host_, remotePort_, std::vector<uint8_t>(data, data + length), holds_ > 0});
  }
  void HoldSends() override { ++holds_; }
  void ReleaseSends() override { --holds_; }
  std::optional<size_t> Receive(uint8_t*, size_t, DatagramSource&) override { return std::nullopt; }
  int Descriptor() const override { return -1; }

 private:
  std::vector<Sent>& log_;
  uint16_t port_ = 0;
  std::string host_;
  uint16_t remotePort_ = 0;
  int holds_ = 0;
};

}  // namespace platform
