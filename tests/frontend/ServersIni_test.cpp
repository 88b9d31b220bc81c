// The server list file: address before the first TAB, port kept as typed.
#include "frontend/ServersIni.h"

#include <gtest/gtest.h>

namespace {

// WriteServersIni puts a TAB between address and port and ends each row with CRLF. It does not
// trim the port, so " 1910 x" and "a\tb" are written byte for byte.
TEST(ServersIniTest, RoundTripKeepsPortsAsTyped) {
  const QList<TServerEntry> entries = {
      {QStringLiteral("192.168.0.1"), QStringLiteral("1910")},
      {QStringLiteral("game.example.org"), QStringLiteral(" 1910 x")},
      {QStringLiteral("10.0.0.1"), QStringLiteral("a\tb")},  // only the first TAB splits
      {QStringLiteral("host"), QString()},
  };
  const QByteArray bytes = WriteServersIni(entries);
  EXPECT_EQ(bytes, QByteArray("192.168.0.1\t1910\r\ngame.example.org\t 1910 x\r\n"
                              "10.0.0.1\ta\tb\r\nhost\t\r\n"));
  EXPECT_EQ(ReadServersIni(bytes), entries);
}

TEST(ServersIniTest, RowsWithoutAnAddressAreNotSaved) {
  const QList<TServerEntry> entries = {
      {QString(), QStringLiteral("1910")},
      {QStringLiteral("a"), QStringLiteral("1")},
      {QString(), QString()},
  };
  // A row with an empty address is dropped even when it has a port, and an empty list writes zero
  // bytes.
  EXPECT_EQ(WriteServersIni(entries), QByteArray("a\t1\r\n"));
  EXPECT_EQ(WriteServersIni({}), QByteArray());
}

TEST(ServersIniTest, ReadsAnyLineEndingAndSkipsLinesWithoutTab) {
  const QList<TServerEntry> expected = {
      {QStringLiteral("a"), QStringLiteral("1")},
      {QStringLiteral("b"), QStringLiteral("2")},
      {QStringLiteral("c"), QStringLiteral("3")},
      {QString(), QStringLiteral("4")},
  };
  // "no tab here" and the empty line between two CRLFs are skipped. A bare LF still ends a line,
  // and the last "\t4" counts without a line end. Reading keeps that empty address, although
  // writing would drop it.
  EXPECT_EQ(ReadServersIni("a\t1\r\nno tab here\nb\t2\r\n\r\nc\t3\n\t4"), expected);
  EXPECT_TRUE(ReadServersIni(QByteArray()).isEmpty());
}

TEST(ServersIniTest, DamagedFileLoadsWhatItCan) {
  QByteArray junk;
  // 131 is odd, so each 256 consecutive values of i give every byte once. The junk holds each byte
  // value, TAB, CR and LF included, 32 times.
  for (int i = 0; i < 8192; ++i) junk.append(static_cast<char>((i * 131 + 7) % 256));
  const QByteArray longAddress(300000, 'h');
  const QList<TServerEntry> entries =
      ReadServersIni(junk + "\nsurvivor\t1910\n" + longAddress + "\t1\n");
  // The junk's own TAB and LF bytes can make extra entries, so only the last two are pinned.
  ASSERT_GE(entries.size(), 2);
  EXPECT_EQ(entries[entries.size() - 2], (TServerEntry{QStringLiteral("survivor"), "1910"}));
  // A 300000-byte address is read whole; no length limit cuts it.
  EXPECT_EQ(entries.back().Address.size(), longAddress.size());
  // Bytes above 127 come back as the same bytes.
  const QByteArray high("\xE4\xF6\xFC\t\xFF\r\n");
  EXPECT_EQ(WriteServersIni(ReadServersIni(high)), high);
}

}  // namespace
