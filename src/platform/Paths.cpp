/*
 * Works out the game's content, data and log folders from the executable's location, the
 * environment and an optional home override, and creates the folders the game writes to. The
 * one-argument ResolveGameFolders builds a lookup over getenv, with the account's passwd entry
 * standing in for a missing HOME, and passes it to the general overload together with
 * ExecutableDirectory. GameFolders::Holding then chooses per file between the data and content
 * folders.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameFolderName = "brassmoor";

// An XDG base folder: the variable when it holds an absolute path, else the
// default under the home folder.
fs::path BaseFolder(const EnvironmentLookup& environment, const std::string& variable,
                    const fs::path& fallbackUnderHome) {
  const std::optional<std::string> value = environment(variable);
  // An empty or relative value is ignored: XDG_DATA_HOME=data falls back to $HOME/.local/share.
  if (value && !value->empty() && fs::path(*value).is_absolute()) return fs::path(*value);
  const std::optional<std::string> home = environment("HOME");
  // With no HOME the result stays relative, for example .local/share, and is read against the
  // working directory.
  return fs::path(home ? *home : std::string()) / fallbackUnderHome;
}

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  // When the passwd lookup fails, the working directory takes the place of the home folder.
  return fs::current_path().string();
}

}  // namespace

std::string ExecutableDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the working directory is used instead; if that also fails,
  // the error-code overload yields an empty path.
  if (ec) return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

GameFolders GameFolders::AllIn(const fs::path& folder) {
  return GameFolders{folder, folder, folder};
}

const fs::path& GameFolders::Holding(const fs::path& relative) const {
  std::error_code ignored;
  // When data and content are one folder, as after AllIn, no existence check is made; an error
  // from exists counts as absent.
  if (data != content && fs::exists(data / relative, ignored)) return data;
  return content;
}

GameFolders ResolveGameFolders(const fs::path& executableDirectory, const std::string& home,
                               const EnvironmentLookup& environment) {
  GameFolders folders;
  std::error_code ignored;
  if (fs::is_directory(executableDirectory / "GFX", ignored)) {
    folders = GameFolders::AllIn(executableDirectory);
  } else {
    folders.content = (executableDirectory / ".." / "share" / kGameFolderName).lexically_normal();
    folders.data =
        BaseFolder(environment, "XDG_DATA_HOME", fs::path(".local") / "share") / kGameFolderName;
    folders.logs =
        BaseFolder(environment, "XDG_STATE_HOME", fs::path(".local") / "state") / kGameFolderName;
  }
  // This applies in both branches, so it overrides even the executable-folder case for data and
  // logs, while content is kept; a relative home is resolved against the working directory.
  if (!home.empty()) folders.data = folders.logs = fs::absolute(home, ignored);
  return folders;
}

GameFolders ResolveGameFolders(const std::string& home) {
  return ResolveGameFolders(ExecutableDirectory(), home,
                            [](const std::string& name) -> std::optional<std::string> {
                              if (const char* value = std::getenv(name.c_str())) return value;
                              if (name == "HOME") return AccountHome();
                              return std::nullopt;
                            });
}

std::string CreateWrittenFolders(const GameFolders& folders) {
  for (const fs::path& folder :
       {folders.data, folders.data / "Players", folders.data / "Maps", folders.logs}) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The first failure ends the loop, so the folders after it are not attempted.
    if (error) return "cannot create the folder '" + folder.string() + "': " + error.message();
  }
  return {};
}

}  // namespace platform
