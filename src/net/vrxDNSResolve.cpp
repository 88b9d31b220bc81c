// The shared part of host name resolution: what counts as a dotted address,
// and what a failed lookup hands back.
#include "net/vrxDNSResolve.h"

#include <charconv>

namespace {

// Value given to a part that is not a decimal integer: out of range, so the
// text is then treated as a name.
constexpr int64_t kUnconvertiblePart = 300;

// A decimal integer with an optional sign and nothing else around it; anything
// that does not fit 32 bits does not convert either.
int64_t ConvertPart(std::string_view part) {
  bool negative = false;
  if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return kUnconvertiblePart;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return kUnconvertiblePart;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return kUnconvertiblePart;
  return value;
}

}  // namespace

std::optional<std::array<int64_t, 4>> DottedQuadParts(std::string_view text) {
  std::array<int64_t, 4> parts{};
  size_t start = 0;
  for (size_t i = 0; i < 3; ++i) {
    const size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) return std::nullopt;
    parts[i] = ConvertPart(text.substr(start, dot - start));
    start = dot + 1;
  }
  const std::string_view last = text.substr(start);
  if (last.find('.') != std::string_view::npos) return std::nullopt;
  parts[3] = ConvertPart(last);
  return parts;
}

std::optional<uint32_t> DottedQuadAddress(std::string_view text) {
  const auto parts = DottedQuadParts(text);
  if (!parts) return std::nullopt;
  uint32_t address = 0;
  for (const int64_t part : *parts) {
    if (part < 0 || part > 255) return std::nullopt;
    address = (address << 8) | static_cast<uint32_t>(part);
  }
  return address;
}

std::string ResolveHost(const std::string& host, const HostNameLookup& lookupName) {
  if (DottedQuadAddress(host)) return host;
  std::optional<std::string> found;
  if (lookupName) found = lookupName(host);
  if (!found || found->empty()) return std::string(kResolveFailureText);
  return *found;
}
