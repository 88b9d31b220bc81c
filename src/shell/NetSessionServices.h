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
  // Credentials: true when the typed password opens the player's field.
  std::function<bool(const TPlayer& player, std::string_view password)> verifyPassword;
  // After a successful check: rewrites a plain field hashed; true when the
  // field changed (the file is then saved).
  std::function<bool(TPlayer& player, std::string_view password)> upgradeCredential;
  // A new account: the field gets the hashed form of the password.
  std::function<void(TPlayer& player, std::string_view password)> setCredential;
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
