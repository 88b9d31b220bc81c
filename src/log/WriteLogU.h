// The three append-only log writers: each call opens the log, appends one
// "stamp | message" line ending in CR LF, and closes the file again.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// Stamps and lines. Pure, so the exact line layout can be pinned without a
// clock or a file.

// Local date and time as "YYYY-MM-DD hh:mm:ss".
std::string LogStampDateTime(const std::tm& local);
std::string LogStampDateTime(std::chrono::system_clock::time_point when);
// Decimal, left-padded with zeros to at least 10 digits.
std::string LogStampTick(uint32_t tick);
// Decimal, zero-padded to at least 15 digits; a negative stamp keeps its sign
// in front of the padded digits ("-000000000000042").
std::string LogStampCounter(int64_t stamp);
// stamp + " | " + message + CR LF, the message taken byte for byte.
std::string LogLine(std::string_view stamp, std::string_view message);

// Milliseconds of the steady clock, truncated to 32 bits: the tick writer's
// stand-in for the system tick count.
uint32_t LogTickCount();

// Appends `line` to the file at `path` in one write, creating the file when it
// is missing and never truncating it. Returns true when the whole line reached
// the file. Throws std::system_error, naming the path, when the file cannot be
// opened or created.
bool AppendLogLine(const std::filesystem::path& path, std::string_view line);

// The writers. Each returns true when the whole line was written and throws
// std::system_error when the log cannot be opened or created.
bool WriteLogDateTime(const std::filesystem::path& path, std::string_view message);
bool WriteLogTick(const std::filesystem::path& path, std::string_view message);
bool WriteLogTick(const std::filesystem::path& path, std::string_view message, uint32_t tick);
bool WriteLogCounter(const std::filesystem::path& path, std::string_view message, int64_t stamp);
