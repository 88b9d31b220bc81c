// The settings file: key order, what is left out, and how values load back.
#include "frontend/OptionsIni.h"

#include <gtest/gtest.h>

namespace {

// Keys always come out in this fixed order, each line ends in CRLF including the last, and no key
// holds the password.
TEST(OptionsIniTest, DefaultsAreWrittenInKeyOrderWithCrLf) {
  EXPECT_EQ(WriteOptionsIni(TFrontendSettings{}), QByteArray("LOGIN=Freshmeat\r\n"
                                                             "useLOCALPORT=FALSE\r\n"
                                                             "LOCALPORT=1910\r\n"
                                                             "useNETSPEED=FALSE\r\n"
                                                             "NETSPEEDUP=4096\r\n"
                                                             "NETSPEEDDN=131072\r\n"
                                                             "useMAXPLAYERS=FALSE\r\n"
                                                             "MAXPLAYERS=16\r\n"
                                                             "useMAP=TRUE\r\n"
                                                             "MAP=Save2\r\n"
                                                             "NOVSYNC=FALSE\r\n"
                                                             "NETLOG=FALSE\r\n"
                                                             "WINDOW=FALSE\r\n"
                                                             "NOSOUND=FALSE\r\n"));
}

TEST(OptionsIniTest, EverySettingButThePasswordSurvivesARoundTrip) {
  TFrontendSettings s;
  // The value is everything after the first '=', so an '=' or quotes inside the login survive, as
  // do non-ASCII letters.
  s.Login = QStringLiteral("Jörg = the \"best\"");
  s.Password = QStringLiteral("secret");
  s.UseLocalPort = true;
  // Values are not trimmed: the spaces around the port come back unchanged.
  s.LocalPort = QStringLiteral(" 2000 ");
  s.UseNetSpeed = true;
  s.NetSpeedUp = QStringLiteral("1");
  s.NetSpeedDown = QStringLiteral("2");
  s.UseMaxPlayers = true;
  s.MaxPlayers = QStringLiteral("3");
  s.UseMap = false;
  s.Map = QStringLiteral("Other Map");
  s.NoVSync = true;
  s.NetLog = true;
  s.Window = false;
  s.NoSound = true;
  const QByteArray bytes = WriteOptionsIni(s);
  EXPECT_FALSE(bytes.contains("secret"));
  TFrontendSettings expected = s;
  // The password is never written, so it loads back empty.
  expected.Password.clear();
  EXPECT_EQ(ReadOptionsIni(bytes), expected);
}

TEST(OptionsIniTest, EmptyValuesAreLeftOutAndLoadEmpty) {
  TFrontendSettings s;
  s.Login.clear();
  s.Map.clear();
  const QByteArray bytes = WriteOptionsIni(s);
  EXPECT_FALSE(bytes.contains("LOGIN="));
  // The newline keeps "useMAP=", which also contains "MAP=", from matching.
  EXPECT_FALSE(bytes.contains("\nMAP="));
  // With the LOGIN line gone, the first key in the file is useLOCALPORT.
  EXPECT_TRUE(bytes.startsWith("useLOCALPORT=FALSE\r\n"));
  const TFrontendSettings loaded = ReadOptionsIni(bytes);
  EXPECT_EQ(loaded.Login, QString());
  EXPECT_EQ(loaded.Map, QString());
  // Keys that were written load normally; only the left-out ones are empty.
  EXPECT_EQ(loaded.LocalPort, QStringLiteral("1910"));
}

// Only the exact text "TRUE" checks a box. Other casing, a space on either side, or "1" all load
// as unchecked.
TEST(OptionsIniTest, OnlyUpperCaseTrueChecksABox) {
  const TFrontendSettings s = ReadOptionsIni(
      "useMAP=true\nNOVSYNC=TRUE\nNETLOG=True\nWINDOW= TRUE\nNOSOUND=TRUE \nuseLOCALPORT=1\n");
  EXPECT_FALSE(s.UseMap);
  EXPECT_TRUE(s.NoVSync);
  EXPECT_FALSE(s.NetLog);
  EXPECT_FALSE(s.Window);
  EXPECT_FALSE(s.NoSound);
  EXPECT_FALSE(s.UseLocalPort);
}

TEST(OptionsIniTest, KeysIgnoreCaseAndTheFirstMatchingLineWins) {
  const TFrontendSettings s =
      ReadOptionsIni("login=first\rLOGIN=second\nMap=a=b\r\nuseMap=TRUE\nnetspeedup=7");
  EXPECT_EQ(s.Login, QStringLiteral("first"));
  EXPECT_EQ(s.Map, QStringLiteral("a=b"));  // the value runs past a second "="
  EXPECT_TRUE(s.UseMap);
  EXPECT_EQ(s.NetSpeedUp, QStringLiteral("7"));
}

// A missing key does not fall back to its default: text fields load empty and useMAP loads
// unchecked.
TEST(OptionsIniTest, MissingKeysGiveEmptyFieldsAndUncheckedBoxes) {
  TFrontendSettings expected;
  expected.Login.clear();
  expected.LocalPort.clear();
  expected.NetSpeedUp.clear();
  expected.NetSpeedDown.clear();
  expected.MaxPlayers.clear();
  expected.UseMap = false;
  expected.Map.clear();
  EXPECT_EQ(ReadOptionsIni(QByteArray()), expected);
  expected.Login = QStringLiteral("Ann");
  EXPECT_EQ(ReadOptionsIni("LOGIN=Ann\r\n"), expected);
}

// Filler, a line with no '=', an empty key and a 200000-character line are skipped without losing
// the lines after them. The last line, which has no newline, is still read.
TEST(OptionsIniTest, DamagedFileLoadsWhatItCan) {
  QByteArray junk;
  for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 37) % 256));
  const QByteArray longLine(200000, 'x');
  const QByteArray bytes = junk + "\nno equals sign here\n=orphan value\n" + longLine +
                           "\nLOGIN=Survivor\n" + "MAP=" + longLine + "\nNOSOUND=TRUE";
  const TFrontendSettings s = ReadOptionsIni(bytes);
  EXPECT_EQ(s.Login, QStringLiteral("Survivor"));
  EXPECT_EQ(s.Map.size(), longLine.size());
  EXPECT_TRUE(s.NoSound);
}

}  // namespace
