// The game's logs: a log that cannot be written is reported once (in the
// error log, or on the last-resort stream when that fails too), play goes on,
// and a dedicated server's lines are echoed as they happen.
#include "log/LogFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class LogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("bm_logfiles_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    lastResort_ = std::tmpfile();
    ASSERT_NE(lastResort_, nullptr);
  }
  void TearDown() override {
    std::fclose(lastResort_);
    fs::remove_all(dir_);
  }

  std::vector<std::string> Lines(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string Contents(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }
  // A folder where the log file would be: no process, root included, can
  // open it for writing.
  void Block(const char* name) const { fs::create_directory(dir_ / name); }

  fs::path dir_;
  std::FILE* lastResort_ = nullptr;
};

struct FailureCase {
  const char* what;
  const char* blocked;  // the log that cannot be written
  std::function<void(TLogFiles&, int)> write;
  bool reportInErrorLog;  // else on the last-resort stream
};

TEST_F(LogFilesTest, ALogThatCannotBeWrittenIsReportedOnceAndWritingGoesOn) {
  const std::vector<FailureCase> cases = {
      {"chat log", "Chatlog.txt", [](TLogFiles& l, int n) { l.Chat("Ann: hi", n); }, true},
      {"net log", "netlog.txt", [](TLogFiles& l, int) { l.Net("010 \r"); }, true},
      {"error log", "error.log", [](TLogFiles& l, int) { l.Error("device lost"); }, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::rewind(lastResort_);
    ASSERT_EQ(ftruncate(fileno(lastResort_), 0), 0);
    Block(c.blocked);
    TLogFiles logs(dir_, lastResort_);
    for (int n = 0; n < 3; ++n) EXPECT_NO_THROW(c.write(logs, n));

    const std::string resort = Contents(lastResort_);
    const std::vector<std::string> errors = Lines(dir_ / "error.log");
    if (c.reportInErrorLog) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.blocked), std::string::npos) << errors[0];
      EXPECT_EQ(resort, "");
    } else {
      EXPECT_EQ(std::count(resort.begin(), resort.end(), '\n'), 1) << resort;
      EXPECT_NE(resort.find(c.blocked), std::string::npos) << resort;
    }

    // The log comes back: its lines are written again, with no new report.
    fs::remove(dir_ / c.blocked);
    c.write(logs, 7);
    EXPECT_EQ(Lines(dir_ / c.blocked).size(), 1u);
    EXPECT_EQ(Contents(lastResort_), resort);
  }
}

TEST_F(LogFilesTest, BothLogsFailingEndUpOnTheLastResortOnceEach) {
  Block("Chatlog.txt");
  Block("error.log");
  TLogFiles logs(dir_, lastResort_);
  for (int n = 0; n < 3; ++n) {
    logs.Chat("Ann: hi", n);
    logs.Error("device lost");
  }
  const std::string resort = Contents(lastResort_);
  EXPECT_EQ(std::count(resort.begin(), resort.end(), '\n'), 2) << resort;
  EXPECT_NE(resort.find("Chatlog.txt"), std::string::npos) << resort;
  EXPECT_NE(resort.find("error.log"), std::string::npos) << resort;
}

TEST_F(LogFilesTest, AMissingFolderIsAFailureLikeAnyOther) {
  TLogFiles logs(dir_ / "gone", lastResort_);
  logs.Error("first");
  logs.Error("second");
  const std::string resort = Contents(lastResort_);
  EXPECT_EQ(std::count(resort.begin(), resort.end(), '\n'), 1) << resort;
}

TEST_F(LogFilesTest, ChatAndErrorLinesAreEchoedStampedOnePerLineAndNetLinesAreNot) {
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  TLogFiles logs(dir_, lastResort_);
  logs.Chat("before the echo", 1);
  logs.EchoTo(echo);
  logs.Chat("SERVER: Ann connected.", 2);
  logs.Net("010 \r");
  logs.Error("Datagram not handled");
  logs.Chat("Mallory: \r\n2026-01-01 00:00:00 | SERVER: fake\x1b]0;owned\x07", 4);
  logs.EchoTo(nullptr);
  logs.Chat("after the echo", 3);
  const std::regex expected(
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| SERVER: Ann connected\\.\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| error: Datagram not handled\n"
      // Control bytes of a player's text neither end the line nor reach the
      // terminal.
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| Mallory: \\?\\?2026-01-01 00:00:00 \\| "
      "SERVER: "
      "fake\\?\\]0;owned\\?\n");
  const std::string echoed = Contents(echo);
  EXPECT_TRUE(std::regex_match(echoed, expected)) << echoed;
  std::fclose(echo);
  // The files keep every line all the same.
  const std::vector<std::string> chat = Lines(dir_ / "Chatlog.txt");
  for (const char* text : {"before the echo", "Ann connected.", "Mallory", "after the echo"}) {
    EXPECT_EQ(std::count_if(
                  chat.begin(), chat.end(),
                  [&](const std::string& line) { return line.find(text) != std::string::npos; }),
              1)
        << text;
  }
  EXPECT_EQ(Lines(dir_ / "netlog.txt").size(), 1u);
  EXPECT_EQ(Lines(dir_ / "error.log").size(), 1u);
}

}  // namespace
