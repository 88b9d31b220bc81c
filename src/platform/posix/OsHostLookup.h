// The game's name lookup: the operating system's resolver, IPv4 only.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The first IPv4 address the system resolver gives for name, in dotted
// decimal; nullopt when the lookup fails or finds no IPv4 address.
std::optional<std::string> OsHostLookup(const std::string& name);

}  // namespace platform
