// The game's three logs in one folder (Chatlog.txt, netlog.txt, error.log).
// A log that cannot be written is reported once and never stops the game.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

class TLogFiles {
 public:
  // `lastResort` hears of a failing error log (and the failing log before
  // it); standard error in the game.
  explicit TLogFiles(std::filesystem::path folder, std::FILE* lastResort = stderr);
  TLogFiles(const TLogFiles&) = delete;
  TLogFiles& operator=(const TLogFiles&) = delete;

  // "name: text" stamped with the counter (microseconds since start-up).
  void Chat(std::string_view line, int64_t stamp);
  // A received datagram's text, stamped with the tick count.
  void Net(std::string_view text);
  // A failure, stamped with the local date and time.
  void Error(std::string_view message);

  // Chat and error lines also go to `stream` as they happen, one line each
  // with the local date and time, flushed at once: a dedicated server's
  // standard output. Null stops it.
  void EchoTo(std::FILE* stream);

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  enum Log : size_t { kChatLog, kNetLog, kErrorLog, kLogCount };
  static constexpr std::array<const char*, kLogCount> kFileNames{"Chatlog.txt", "netlog.txt",
                                                                 "error.log"};

  // Appends; a failure is reported the first time only. True when the line
  // was written. The mutex is held.
  bool Append(Log log, const std::string& line);
  void Echo(std::string_view prefix, std::string_view text);

  const std::filesystem::path folder_;
  std::FILE* const lastResort_;
  std::FILE* echo_ = nullptr;
  // Saves and logins may log from worker threads.
  std::mutex mutex_;
  std::array<bool, kLogCount> reported_{};
};
