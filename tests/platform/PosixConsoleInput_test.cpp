// The console on a pipe: lines in any pieces, CR LF, an over-long line cut,
// a last line without its end, and the end of the input.
#include "platform/posix/PosixConsoleInput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using platform::PosixConsoleInput;
using Lines = std::vector<std::string>;

class ConsolePipe : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    CloseWriter();
    close(fds_[0]);
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(ConsolePipe, LinesArriveWholeWhateverThePieces) {
  PosixConsoleInput input(fds_[0]);
  Write("sta");
  EXPECT_EQ(input.ReadLines(), Lines{});
  Write("tus\nsay hi\r\nki");
  EXPECT_EQ(input.ReadLines(), (Lines{"status", "say hi"}));
  Write("ck Ann\n\n");
  EXPECT_EQ(input.ReadLines(), (Lines{"kick Ann", ""}));
  EXPECT_FALSE(input.Ended());
}

TEST_F(ConsolePipe, AnOverLongLineIsCutAndTheNextLineIsWhole) {
  PosixConsoleInput input(fds_[0]);
  const std::string longLine(PosixConsoleInput::kMaxLineLength + 3000, 'x');
  Write("say " + longLine + "\nstatus\n");
  Lines lines;
  // A pipe hands the bytes over a buffer at a time.
  for (int i = 0; i < 10 && lines.size() < 2; ++i) {
    for (std::string& line : input.ReadLines()) lines.push_back(std::move(line));
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), PosixConsoleInput::kMaxLineLength);
  EXPECT_EQ(lines[0].rfind("say xxx", 0), 0u);
  EXPECT_EQ(lines[1], "status");
}

TEST_F(ConsolePipe, TheEndKeepsAnUnfinishedLastLineAndStaysEnded) {
  PosixConsoleInput input(fds_[0]);
  Write("save\nquit");
  CloseWriter();
  EXPECT_EQ(input.ReadLines(), (Lines{"save"}));
  EXPECT_FALSE(input.Ended());
  EXPECT_EQ(input.ReadLines(), (Lines{"quit"}));
  EXPECT_TRUE(input.Ended());
  EXPECT_EQ(input.ReadLines(), Lines{});
}

}  // namespace
