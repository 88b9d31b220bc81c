// The record primitives: byte order, Booleans, character fields and the
// refusal of every access past the end of the buffer.
#include "world/ObjectRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(ObjectRecords, IntegersAndSinglesAreLittleEndian) {
  std::array<uint8_t, 15> buffer{};
  int32_t position = 0;
  ASSERT_TRUE(WriteByte(buffer, position, 0xAB));
  ASSERT_TRUE(WriteWord(buffer, position, uint16_t{0x1234}));
  ASSERT_TRUE(WriteWord(buffer, position, int16_t{-2}));
  ASSERT_TRUE(WriteLong(buffer, position, uint32_t{0xDEADBEEF}));
  ASSERT_TRUE(WriteSingle(buffer, position, 1.5f));
  // Each write moves the position by its field's size, 1 + 2 + 2 + 4 + 4 = 13, so the last two
  // bytes stay zero.
  EXPECT_EQ(position, 13);
  // Least significant byte first: 0x1234 is 34 12, -2 is FE FF, and 1.5f (IEEE 0x3FC00000) is 00
  // 00 C0 3F.
  const std::array<uint8_t, 15> expected = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD,
                                            0xDE, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00};
  EXPECT_EQ(buffer, expected);

  position = 0;
  uint8_t byte = 0;
  uint16_t word = 0;
  int16_t signedWord = 0;
  int32_t signedLong = 0;
  float single = 0;
  ASSERT_TRUE(ReadByte(buffer, position, byte));
  ASSERT_TRUE(ReadWord(buffer, position, word));
  ASSERT_TRUE(ReadWord(buffer, position, signedWord));
  // Reading into a signed long gives back the same bit pattern, which is negative here.
  ASSERT_TRUE(ReadLong(buffer, position, signedLong));
  ASSERT_TRUE(ReadSingle(buffer, position, single));
  EXPECT_EQ(byte, 0xAB);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(signedWord, -2);
  EXPECT_EQ(signedLong, static_cast<int32_t>(0xDEADBEEF));
  EXPECT_EQ(single, 1.5f);
  EXPECT_EQ(position, 13);
}

TEST(ObjectRecords, BooleansAreTrueOnlyFor255) {
  struct Case {
    uint8_t stored;
    bool read;
  };
  // Only 255 reads as true; 1 and 254 show that other nonzero bytes read as false.
  for (const Case& c : {Case{255, true}, Case{0, false}, Case{1, false}, Case{254, false}}) {
    const std::array<uint8_t, 1> buffer = {c.stored};
    int32_t position = 0;
    // The value starts as the opposite answer, so passing proves ReadBool stored it.
    bool value = !c.read;
    ASSERT_TRUE(ReadBool(buffer, position, value));
    EXPECT_EQ(value, c.read) << "byte " << int{c.stored};
  }
  std::array<uint8_t, 2> written{};
  int32_t position = 0;
  WriteBool(written, position, true);
  WriteBool(written, position, false);
  EXPECT_EQ(written, (std::array<uint8_t, 2>{255, 0}));
}

TEST(ObjectRecords, CharacterFieldsCopyEveryByteIncludingPadding) {
  // The zero bytes in the middle and at the end are copied like any other byte; nothing stops at
  // the first zero.
  const std::array<char, 5> field = {'a', 'b', '\0', 'x', '\0'};
  std::array<uint8_t, 5> buffer{};
  int32_t position = 0;
  ASSERT_TRUE(WriteChars(buffer, position, std::span<const char>(field)));
  EXPECT_EQ(buffer, (std::array<uint8_t, 5>{'a', 'b', 0, 'x', 0}));
  std::array<char, 5> back{};
  position = 0;
  ASSERT_TRUE(ReadChars(buffer, position, std::span<char>(back)));
  EXPECT_EQ(back, field);
  EXPECT_EQ(position, 5);
}

TEST(ObjectRecords, AccessPastTheEndIsRefusedWithoutSideEffects) {
  std::vector<uint8_t> buffer = {1, 2, 3};
  // A word at position 2 needs bytes 2 and 3, but a 3-byte buffer ends after byte 2.
  int32_t position = 2;
  uint16_t word = 0x7777;
  EXPECT_FALSE(ReadWord(buffer, position, word));
  EXPECT_EQ(word, 0x7777);
  EXPECT_EQ(position, 2);
  // The same shortfall refuses a write, and the buffer keeps its old bytes.
  EXPECT_FALSE(WriteLong(buffer, position, uint32_t{0xFFFFFFFF}));
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(position, 2);
  // Positions outside the buffer (negative, or past its end) are refused too.
  position = -1;
  uint8_t byte = 9;
  EXPECT_FALSE(ReadByte(buffer, position, byte));
  position = 4;
  EXPECT_FALSE(ReadByte(buffer, position, byte));
  EXPECT_EQ(byte, 9);
  // Exactly fitting is fine.
  position = 1;
  EXPECT_TRUE(ReadWord(buffer, position, word));
  EXPECT_EQ(word, 0x0302);
  EXPECT_EQ(position, 3);
}

TEST(ObjectRecords, RecordFitsGuardsAgainstOverflowingSums) {
  // In these cases the first argument acts as the size: 0 + 10 fits 10 exactly, but 1 + 10 runs
  // one byte over.
  EXPECT_TRUE(RecordFits(10, 0, 10));
  EXPECT_FALSE(RecordFits(10, 1, 10));
  EXPECT_FALSE(RecordFits(10, 0, -1));
  // 2147483647 + 2 would overflow a 32-bit sum, and it must still be refused.
  EXPECT_FALSE(RecordFits(10, 2147483647, 2));
  EXPECT_TRUE(RecordFits(10, 10, 0));
}

}  // namespace
