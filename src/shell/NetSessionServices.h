// What the network sessions need from the rest of the game (chat, map and
// player files, credentials, the day clock, message boxes, the local HUD),
// as hooks the main form fills in. An empty hook does nothing (or answers
// false, 0 or an empty text), so tests fill only the hooks they watch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "content/PlayerCredentialU.h"

class TPlayer;

// Chat colours, 0x00RRGGBB.
inline constexpr uint32_t kChatServerName = 0xFFFF00;
inline constexpr uint32_t kChatArrival = 0x00FF00;
inline constexpr uint32_t kChatNotice = 0xFF0000;
inline constexpr uint32_t kChatPlayerName = 0xFF0000;
inline constexpr uint32_t kChatPlayerText = 0x808080;

struct TNetServices {
  // A chat line; the form stamps it with the time since start-up.
  std::function<void(const std::string& name, const std::string& text, uint32_t nameColour,
                     uint32_t textColour)>
      addChat;
  // The loaded map's name as its description file gives it.
  std::function<std::string()> mapName;
  // Client: loads the named map without its objects (they come from the host);
  // true when the map is ready afterwards.
  std::function<bool(const std::string& mapName)> loadMap;
  // Player files. Load fills (or creates) the player and places it on the
  // map; a missing file changes nothing. Both may raise on a file error.
  std::function<void(const std::filesystem::path& path, TPlayer*& player)> loadPlayerFile;
  std::function<void(const std::filesystem::path& path, const TPlayer* player)> savePlayerFile;
  // Hands a player file's bytes to a background writer: the saves of joined
  // players never wait for the disk. Writes keep their order.
  std::function<void(const std::filesystem::path& path, std::vector<uint8_t> bytes)>
      writePlayerFileLater;
  // Credentials. Both run on the host's login workers, never on the game
  // thread, so they may take long but must touch nothing else. The check
  // tells whether the typed password opens a copy of the stored field and,
  // for a plain field, gives its hashed form to store; a new account's
  // field is the hashed form of its password.
  std::function<TCredentialCheck(const TPasswordField& field, std::string_view password)>
      checkCredential;
  std::function<TPasswordField(std::string_view password)> makeCredential;
  // The renderer's day clock.
  std::function<uint32_t()> dayTime;
  std::function<void(uint32_t dayTime)> setDayTime;
  // Hides the window and shows a message box (a refusal by the server).
  std::function<void(const std::string& text)> showMessageBox;
  // The local player's widgets: attached when the player arrives, detached
  // before the session frees that player.
  std::function<void(TPlayer& player)> attachPlayerHud;
  std::function<void(TPlayer& player)> detachPlayerHud;
  // Microseconds on a steady clock, for the client's waits.
  std::function<int64_t()> now;
  // One line in "error.log".
  std::function<void(const std::string& message)> logError;
};
