// Pieces both network sessions use: reading wire fields, telling whether a
// datagram came from a given peer, the file-name rule for names that arrive
// over the network, walks over the slot table, and guarded calls of the
// services the main form provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/GameStateU.h"
#include "shell/NetSessionServices.h"

using TDatagram = std::span<const uint8_t>;

// Little-endian fields; the catalogue check has made sure they are there.
uint16_t WireU16(TDatagram data, size_t offset);
uint32_t WireU32(TDatagram data, size_t offset);
// The bytes from offset up to the first zero byte or the end.
std::string WireTextToZero(TDatagram data, size_t offset);
// The bytes from offset to the end.
std::string WireText(TDatagram data, size_t offset);

// True when host:port names the same peer as peerHost:peerPort. Addresses
// are compared as numbers, so "010.0.0.1" and "10.0.0.1" are one address.
bool SameEndpoint(const std::string& host, int32_t port, const std::string& peerHost,
                  int32_t peerPort);

// A name from the network may become a file name only if it cannot reach
// outside its folder and every file system takes it: no "\", "/", ":" or
// "..", none of the characters Windows refuses (* ? " < > |) and no control
// characters.
bool IsUsableFileName(std::string_view name);

// The slot ID a chat line from the server itself names. It is never a slot,
// so a peer that only shows its players' lines ignores it; ours shows it as
// a line from SERVER.
inline constexpr uint16_t kServerChatSlot = 0xFFFF;

// Players/<name>.plr, relative to a game folder.
std::filesystem::path PlayerFileName(const std::string& name);
// folder/Players/<name>.plr
std::filesystem::path PlayerFilePath(const std::filesystem::path& folder, const std::string& name);

// Login names match without regard to ASCII letter case.
bool SameLoginName(std::string_view a, std::string_view b);

// The account file in folder/Players of a login name whatever the case of either: the exact
// spelling first, else the one .plr file whose name matches; nullopt when
// there is none. Raises std::filesystem::filesystem_error when the folder
// or file cannot be looked at (taking it for missing would start a new
// account over it).
std::optional<std::filesystem::path> FindPlayerFile(const std::filesystem::path& folder,
                                                    const std::string& name);

// The record in an occupied slot, or nullptr (also for IDs past the table).
TNetObjCont* OccupiedSlot(TGameState& state, uint64_t id);

// Calls fn(record) for every occupied slot in ascending ID order, stopping
// once SlotCount occupied entries have been seen. fn must not add or remove
// slots.
template <typename Fn>
void ForEachOccupied(TGameState& state, Fn&& fn) {
  int32_t seen = 0;
  for (auto& slot : state.ClientSlots) {
    if (seen >= state.SlotCount) break;
    if (!slot) continue;
    ++seen;
    fn(*slot);
  }
}

// The name shown for a player: its name field up to the first zero byte,
// empty when the slot has no player.
std::string SlotPlayerName(const TNetObjCont& record);

// Guarded calls of the services: an empty hook does nothing; chat and log
// failures are reported, never raised, since a full disk must not stop the
// protocol.
void AddChatLine(const TNetServices& services, const std::string& name, const std::string& text,
                 uint32_t nameColour, uint32_t textColour);
void LogNetError(const TNetServices& services, const std::string& message);
