// Where the running program lives and which folders the game reads its
// content from and writes its files to.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The folder of the running executable, without a trailing separator.
std::string ExecutableDirectory();

// The three folders of a running game. In a build tree or any copy of its
// bin folder all three are the executable's own folder.
struct GameFolders {
  // The shipped content: GFX/, SFX/, Maps/, Players/, Keysettings.ini.
  std::filesystem::path content;
  // What the game writes and reads back: Players/ (single play and a
  // server's accounts) and Maps/ (saved in the editor).
  std::filesystem::path data;
  // error.log, Chatlog.txt, netlog.txt.
  std::filesystem::path logs;

  // All three in one folder.
  static GameFolders AllIn(const std::filesystem::path& folder);

  // The folder holding `relative`: the user's (data) when it has the file,
  // else the content folder, so a saved map or account shadows a shipped one.
  const std::filesystem::path& Holding(const std::filesystem::path& relative) const;
  std::filesystem::path Find(const std::filesystem::path& relative) const {
    return Holding(relative) / relative;
  }
};

// A value of the environment, or nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The rule: content beside the executable (a GFX folder there) means all
// three folders are the executable's. Otherwise the content is
// ../share/brassmoor from the executable, and the game writes to
// $XDG_DATA_HOME/brassmoor and $XDG_STATE_HOME/brassmoor (when unset, empty
// or relative: ~/.local/share and ~/.local/state). A non-empty `home`
// takes the place of both written folders.
GameFolders ResolveGameFolders(const std::filesystem::path& executableDirectory,
                               const std::string& home, const EnvironmentLookup& environment);
// The same for this process: its executable and its environment (a missing
// HOME falls back to the account's home folder).
GameFolders ResolveGameFolders(const std::string& home);

// Makes the written folders (data, data/Players, data/Maps, logs) where
// missing. Returns an empty text, or what failed.
std::string CreateWrittenFolders(const GameFolders& folders);

}  // namespace platform
