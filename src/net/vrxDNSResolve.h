// Host name resolution shared by both programs: the dotted-quad check, the
// failure text, and a name lookup that each program supplies for itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Returned in place of an address when a name cannot be resolved.
inline constexpr std::string_view kResolveFailureText =
    "ECant Resolve...Check your Internet connection";

// Asks a resolver for the first IPv4 address of a name, as dotted decimal text;
// nullopt when there is none.
using HostNameLookup = std::function<std::optional<std::string>(const std::string&)>;

// The four part values of a text with exactly three dots, each part converted
// as a decimal integer or 300 when it does not convert; nullopt when the text
// does not have exactly three dots.
std::optional<std::array<int64_t, 4>> DottedQuadParts(std::string_view text);

// The 32-bit address (first part in the top byte) of a text that passes the
// dotted-quad check, so "010.001.000.001" is 10.1.0.1; nullopt otherwise.
std::optional<uint32_t> DottedQuadAddress(std::string_view text);

// A host text that passes the dotted-quad check comes back unchanged; any other
// text goes to lookupName. A failed or empty lookup gives the failure text.
std::string ResolveHost(const std::string& host, const HostNameLookup& lookupName);
