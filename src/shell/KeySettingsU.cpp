/*
 * Reads the binding file line by line into the 256-entry table. The text before the first tab on
 * line j becomes the action of key code j. A number that cannot be parsed binds 0.
 */
#include "shell/KeySettingsU.h"

#include <fstream>

#include "shell/CommandLineU.h"

void LoadKeySettings(const std::string& path, std::array<uint8_t, 256>& table) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string line;
  for (size_t code = 0; code < table.size() && std::getline(in, line); ++code) {
    // Dropping a trailing carriage return lets files with CR LF line ends parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    // With no tab, find returns npos and the whole line is taken.
    const std::string number = line.substr(0, tab);
    try {
      // Stored modulo 256.
      table[code] = static_cast<uint8_t>(static_cast<uint32_t>(StrToInt(number)));
    } catch (const EConvertError&) {
      // A damaged line binds nothing rather than stopping the game.
      table[code] = 0;
    }
  }
}
