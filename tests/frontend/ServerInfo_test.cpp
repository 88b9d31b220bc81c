// Decoding of a host's status answer.
#include "frontend/ServerInfo.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

std::optional<TServerInfo> Decode(const QByteArray& bytes) {
  // Hands the array's bytes and length to the decoder.
  return DecodeServerInfo(bytes.constData(), bytes.size());
}

TEST(ServerInfoTest, ReadsLittleEndianCountsAndTheMapName) {
  // The tests show this layout: a type byte, the players in bytes 1–2 and the max players in bytes
  // 3–4, each low byte first, then the map name. So 03 01 gives 0x0103 and 00 04 gives 0x0400.
  const auto info = Decode(QByteArray("\xFE\x03\x01\x00\x04Save2", 10));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Players, 0x0103);
  EXPECT_EQ(info->MaxPlayers, 0x0400);
  EXPECT_EQ(info->MapName, QStringLiteral("Save2"));
}

TEST(ServerInfoTest, FiveBytesGiveAnEmptyMapName) {
  const auto info = Decode(QByteArray("\xFE\xFF\xFF\x10\x00", 5));
  ASSERT_TRUE(info.has_value());
  // The counts are unsigned, so FF FF gives 65535, and 10 00 gives 16.
  EXPECT_EQ(info->Players, 65535);
  EXPECT_EQ(info->MaxPlayers, 16);
  EXPECT_TRUE(info->MapName.isEmpty());
}

TEST(ServerInfoTest, OtherTypesAndShortAnswersAreRefused) {
  for (int length = 0; length < 5; ++length) {
    // Every length under 5 is refused, even when the type byte is correct.
    EXPECT_FALSE(Decode(QByteArray("\xFE\x01\x00\x02\x00", length)).has_value()) << length;
  }
  EXPECT_FALSE(Decode(QByteArray("\xFF\x01\x00\x02\x00map", 8)).has_value());
  EXPECT_FALSE(Decode(QByteArray("\x00\x01\x00\x02\x00", 5)).has_value());
  // A null pointer is refused regardless of the length given.
  EXPECT_FALSE(DecodeServerInfo(nullptr, 5).has_value());
}

TEST(ServerInfoTest, MapNameBytesAreEightBitCharacters) {
  const auto info = Decode(QByteArray("\xFE\x00\x00\x00\x00\xE4\x00z", 8));
  ASSERT_TRUE(info.has_value());
  // Each map byte becomes one Latin-1 character, and an embedded zero is kept, giving a length of
  // 3.
  EXPECT_EQ(info->MapName, QString::fromLatin1("\xE4\0z", 3));
}

}  // namespace
