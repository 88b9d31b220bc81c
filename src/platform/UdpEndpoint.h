// A UDP endpoint as the game uses it: one local port, one remote host and port
// that sends go to, and datagrams read one at a time when the socket is readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// Raised by Send when the remote host is not a usable address.
class UdpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DatagramSource {
  std::string host;  // dotted IPv4 text
  uint16_t port = 0;
};

class UdpEndpoint {
 public:
  virtual ~UdpEndpoint() = default;
  // Opens the socket on the local port (0 = any); false with a reason on failure.
  virtual bool Bind(uint16_t localPort, std::string& error) = 0;
  virtual uint16_t LocalPort() const = 0;
  virtual void SetRemote(const std::string& host, uint16_t port) = 0;
  // Sends to the current remote; raises UdpError "Null Remote Address" when the
  // remote host is not a dotted IPv4 address.
  virtual void Send(const uint8_t* data, size_t length) = 0;
  // Reads one pending datagram into buffer (at most capacity bytes) and returns
  // its full length, which exceeds capacity for an oversized datagram; nullopt
  // when none is pending.
  virtual std::optional<size_t> Receive(uint8_t* buffer, size_t capacity,
                                        DatagramSource& source) = 0;
  // The descriptor to watch for readability; -1 when not bound.
  virtual int Descriptor() const = 0;

  // While sends are held, an endpoint may keep them and pass many to the system
  // at once: a host sends each second's states and relays to hundreds of peers,
  // and one call per datagram was most of its work. They go out in the order
  // sent, when the last hold is released or sooner when many are kept. Use
  // SendBatch rather than calling these.
  virtual void HoldSends() {}
  virtual void ReleaseSends() {}
};

// Holds an endpoint's sends for its lifetime; a null endpoint holds nothing.
class SendBatch {
 public:
  explicit SendBatch(UdpEndpoint* endpoint) : endpoint_(endpoint) {
    if (endpoint_ != nullptr) endpoint_->HoldSends();
  }
  ~SendBatch() {
    if (endpoint_ != nullptr) endpoint_->ReleaseSends();
  }
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;

 private:
  UdpEndpoint* endpoint_;
};

// Reads a.b.c.d with four decimal parts 0..255 (leading zeros allowed, read as
// decimal) into a host-order address.
std::optional<uint32_t> ParseDottedQuad(const std::string& text);

}  // namespace platform
