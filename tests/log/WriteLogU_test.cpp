// Tests of the append-only log writers: stamp layouts and file behaviour.
#include "log/WriteLogU.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The value is int64_t so one table type serves both the 32-bit tick and the signed counter.
struct StampCase {
  int64_t value;
  const char* text;
};

// Ten digits fit any uint32_t, whose largest value 4294967295 has ten.
TEST(LogStampTick, PadsToTenDigits) {
  const StampCase cases[] = {
      {0, "0000000000"},            // zero is ten zeros
      {42, "0000000042"},           // short values get leading zeros
      {999'999'999, "0999999999"},  // the largest nine-digit count
      {1'000'000'000, "1000000000"},
      {4'294'967'295, "4294967295"},  // the top of the 32-bit range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogStampTick(static_cast<uint32_t>(c.value)), c.text) << c.value;
  }
}

// The sign sits outside the fifteen digits, so -42 gives 16 characters. Values longer than fifteen
// digits print in full.
TEST(LogStampCounter, PadsToFifteenDigitsWithTheSignInFront) {
  const StampCase cases[] = {
      {0, "000000000000000"},
      {123, "000000000000123"},
      {999'999'999'999'999, "999999999999999"},
      {1'000'000'000'000'000, "1000000000000000"},  // wider values are not cut
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {-42, "-000000000000042"},  // fifteen digits after the sign
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogStampCounter(c.value), c.text) << c.value;
}

TEST(LogStampDateTime, FormatsLocalDateAndTime) {
  std::tm fields{};
  // tm_year counts from 1900 and tm_mon from 0, so these fields are March 2024.
  fields.tm_year = 2024 - 1900;
  fields.tm_mon = 2;
  fields.tm_mday = 5;
  fields.tm_hour = 7;
  fields.tm_min = 8;
  fields.tm_sec = 9;
  EXPECT_EQ(LogStampDateTime(fields), "2024-03-05 07:08:09");

  // A time point is shown in local time: the local fields it was made from.
  std::tm local{};
  local.tm_year = 2001 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 6;
  // With -1, mktime decides daylight saving itself, so the trip through time_t gives back the same
  // local fields.
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(LogStampDateTime(when), "2001-02-03 14:05:06");
}

TEST(LogLine, JoinsStampAndMessageAndEndsInCrLf) {
  EXPECT_EQ(LogLine("0000000042", "hello"), "0000000042 | hello\r\n");
  EXPECT_EQ(LogLine("000000000000000", ""), "000000000000000 | \r\n");
  // Bytes go through untouched: no escaping, no stop at a zero byte.
  const std::string raw("a|b\r\n\xE4\0z", 8);
  EXPECT_EQ(LogLine("1", raw), "1 | " + raw + "\r\n");
}

class WriteLogFile : public ::testing::Test {
 protected:
  // The random suffix keeps test runs from sharing a folder.
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("brassmoor_log_test_" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Contents(const fs::path& path) {
    // Binary mode keeps "\r\n" unchanged for the comparisons.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(WriteLogFile, CreatesAMissingLogAndAppendsOneLinePerCall) {
  const fs::path log = dir_ / "netlog.txt";
  ASSERT_FALSE(fs::exists(log));
  // The Tick and Counter writers take their stamp value as an argument and return true after a
  // full write.
  EXPECT_TRUE(WriteLogTick(log, "first", 7));
  EXPECT_TRUE(WriteLogCounter(log, "SERVER: hi", 0));
  EXPECT_TRUE(WriteLogTick(log, "", 1'234'567'890));
  EXPECT_EQ(Contents(log),
            "0000000007 | first\r\n"
            "000000000000000 | SERVER: hi\r\n"
            "1234567890 | \r\n");
}

TEST_F(WriteLogFile, NeverTruncatesAnExistingLog) {
  const fs::path log = dir_ / "Chatlog.txt";
  { std::ofstream(log, std::ios::binary) << "older lines\r\n"; }
  // A negative counter pads after the sign: -5 becomes "-000000000000005".
  EXPECT_TRUE(WriteLogCounter(log, "new", -5));
  EXPECT_EQ(Contents(log), "older lines\r\n-000000000000005 | new\r\n");
}

TEST_F(WriteLogFile, WritesAMessageLongerThanTenKilobytesWhole) {
  const fs::path log = dir_ / "error.log";
  // 50,000 bytes is well past ten kilobytes, and the line must still come out whole.
  const std::string message(50'000, 'x');
  EXPECT_TRUE(WriteLogTick(log, message, 1));
  EXPECT_EQ(Contents(log), "0000000001 | " + message + "\r\n");
}

TEST_F(WriteLogFile, StampsWithTheCurrentDateTimeAndTickCount) {
  const fs::path log = dir_ / "error.log";
  EXPECT_TRUE(WriteLogDateTime(log, "Device lost"));
  // The writers called without a stamp value use the current date and time or tick, so only the
  // shape of the line is checked.
  EXPECT_TRUE(WriteLogTick(log, "datagram"));
  const std::regex expected(
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| Device lost\r\n"
      "\\d{10} \\| datagram\r\n");
  EXPECT_TRUE(std::regex_match(Contents(log), expected)) << Contents(log);
}

// A failed open throws std::system_error whose what() contains the path, for a missing folder and
// for a path that is a folder alike.
TEST_F(WriteLogFile, RaisesNamingThePathWhenTheLogCannotBeOpened) {
  const fs::path cases[] = {
      dir_ / "missing-folder" / "error.log",  // the folder does not exist
      dir_,                                   // a folder, not a file
  };
  for (const auto& path : cases) {
    try {
      WriteLogDateTime(path, "lost");
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::system_error& error) {
      EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
  }
  // The writer never creates a missing folder.
  EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
}

TEST_F(WriteLogFile, ReportsAShortWriteAsFalse) {
  // Writes to /dev/full always fail with "no space left".
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  // A failed write gives false rather than throwing, unlike a failed open.
  EXPECT_FALSE(WriteLogTick("/dev/full", "lost", 1));
}

}  // namespace
