/*
 * Helpers shared by both network sessions. They read little-endian fields and text out of a
 * datagram span, compare endpoints by parsed address and port, and filter names from the network
 * before they become file names. They also find a player's file with a case-blind fallback, look
 * up slots, and wrap the chat and log hooks. AddChatLine sends a failed chat line to LogNetError,
 * and LogNetError swallows its own failure, so neither ever raises to the protocol code.
 */
#include "shell/NetSessionU.h"

#include <exception>

#include "platform/UdpEndpoint.h"
#include "world/ObjectU.h"

// Low byte first: the bytes 0x34 0x12 give 0x1234. No bounds check is made; offset + 1 must lie
// inside the span.
uint16_t WireU16(TDatagram data, size_t offset) {
  return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

uint32_t WireU32(TDatagram data, size_t offset) {
  uint32_t value = 0;
  // Walks from the highest byte down so the byte at offset ends lowest: 01 02 03 04 gives
  // 0x04030201.
  for (int i = 3; i >= 0; --i) value = (value << 8) | data[offset + static_cast<size_t>(i)];
  return value;
}

std::string WireTextToZero(TDatagram data, size_t offset) {
  std::string text;
  // The zero byte itself is not included; with no zero byte the text runs to the end.
  for (size_t i = offset; i < data.size() && data[i] != 0; ++i) text += static_cast<char>(data[i]);
  return text;
}

std::string WireText(TDatagram data, size_t offset) {
  // An offset at or past the end gives empty text instead of an out-of-range span; zero bytes
  // inside are kept.
  if (offset >= data.size()) return {};
  return std::string(reinterpret_cast<const char*>(data.data() + offset), data.size() - offset);
}

bool SameEndpoint(const std::string& host, int32_t port, const std::string& peerHost,
                  int32_t peerPort) {
  if (port != peerPort) return false;
  const auto address = platform::ParseDottedQuad(host);
  const auto peerAddress = platform::ParseDottedQuad(peerHost);
  // If either host does not parse as a dotted quad, the answer is false, even for two identical
  // strings.
  if (address && peerAddress) return *address == *peerAddress;
  return false;
}

bool IsUsableFileName(std::string_view name) {
  // Checked over the whole name, so "a..b" is refused too.
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes and DEL; bytes above 127 pass.
    if (byte < 32 || byte == 127) return false;
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::filesystem::path PlayerFileName(const std::string& name) {
  return std::filesystem::path("Players") / (name + ".plr");
}

std::filesystem::path PlayerFilePath(const std::filesystem::path& folder, const std::string& name) {
  return folder / PlayerFileName(name);
}

bool SameLoginName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) {
    // Only ASCII letters fold, so other bytes must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::filesystem::path> FindPlayerFile(const std::filesystem::path& folder,
                                                    const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path exact = PlayerFilePath(folder, name);
  std::error_code error;
  // exists with an error_code answers false both for a missing file and for one it could not look
  // at; only the error tells them apart.
  if (fs::exists(exact, error)) return exact;
  if (error) throw fs::filesystem_error("cannot look at the player file", exact, error);
  const fs::path players = exact.parent_path();
  if (!fs::exists(players, error)) {
    if (error) throw fs::filesystem_error("cannot look at the players folder", players, error);
    return std::nullopt;
  }
  // This iterator has no error_code, so a failure while listing raises filesystem_error itself.
  // The first match in the iterator's order wins if several names differ only in case.
  for (fs::directory_iterator it(players), end; it != end; ++it) {
    const fs::path& candidate = it->path();
    if (candidate.extension() == ".plr" && SameLoginName(candidate.stem().string(), name)) {
      return candidate;
    }
  }
  return std::nullopt;
}

TNetObjCont* OccupiedSlot(TGameState& state, uint64_t id) {
  // An in-range but empty slot also gives nullptr through its null pointer.
  if (id >= state.ClientSlots.size()) return nullptr;
  return state.ClientSlots[id].get();
}

std::string SlotPlayerName(const TNetObjCont& record) {
  const TPlayer* player = record.Player.Get();
  return player != nullptr ? player->NameText() : std::string();
}

void AddChatLine(const TNetServices& services, const std::string& name, const std::string& text,
                 uint32_t nameColour, uint32_t textColour) {
  if (!services.addChat) return;
  try {
    services.addChat(name, text, nameColour, textColour);
  } catch (const std::exception& error) {
    LogNetError(services, std::string("Chat line lost: ") + error.what());
  }
}

void LogNetError(const TNetServices& services, const std::string& message) {
  if (!services.logError) return;
  try {
    // A failing log hook is swallowed.
    services.logError(message);
  } catch (const std::exception&) {
    // Nowhere left to report it.
  }
}
