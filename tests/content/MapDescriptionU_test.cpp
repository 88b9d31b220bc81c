// Tests of the map description file: finding keys, the sizes, and the text
// a save writes.
#include "content/MapDescriptionU.h"

#include <gtest/gtest.h>

#include "content/ContentErrors.h"
#include "content/ContentTestSupport.h"

namespace {

TEST(DescriptionValue, FindsKeysInAnyOrderAndLetterCase) {
  struct Case {
    const char* text;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Width=64\r\nHeight=32\r\n", "Height", "32"},
      {"height=32\r\nWIDTH=64", "Width", "64"},  // other order, other case, no last CR LF
      {"MapFile=a\nRoofMapFile=b\rObjectMapFile=c", "RoofMapFile", "b"},  // LF and CR lines
      {"# note\r\nMapFileX=no\r\nMapFile=yes\r\n", "MapFile", "yes"},     // extra lines ignored
      {"MapFile=first\r\nMapFile=second\r\n", "MapFile", "first"},        // the first line wins
      {"MapFile=a=b\r\n", "MapFile", "a=b"},  // the value is all after the first =
      {"MapFile=\r\n", "MapFile", ""},
      {"Width=64\r\n", "Height", ""},  // missing: empty
      {" Width=64\r\n", "Width", ""},  // the key is compared as written
      {"Width =64\r\n", "Width", ""},
      {"Width=64 \r\n", "Width", "64 "},  // the value is the rest of the line
      {"", "Width", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescriptionValue(c.text, c.key), c.expected) << c.text << " / " << c.key;
  }
}

TEST(ParseDecimal, TakesDecimalIntegersOnly) {
  EXPECT_EQ(ParseDecimal("64"), 64);
  EXPECT_EQ(ParseDecimal("  +7\t"), 7);
  EXPECT_EQ(ParseDecimal("-12"), -12);
  EXPECT_EQ(ParseDecimal("2147483647"), 2147483647);
  EXPECT_EQ(ParseDecimal("-2147483648"), -2147483647 - 1);
  for (const char* bad : {"", " ", "abc", "12a", "0x10", "$10", "1 2", "+", "-", "2147483648",
                          "-2147483649", "99999999999999999999", "6.4", "1e3"}) {
    EXPECT_THROW(ParseDecimal(bad), EContentConvertError) << "'" << bad << "'";
  }
}

TEST(ParseMapSize, RefusesSizesNoMapCanHave) {
  auto size = [](const char* width, const char* height) {
    TMapDescription description;
    description.Width = width;
    description.Height = height;
    return ParseMapSize(description);
  };
  EXPECT_EQ(size("64", "80").Width, 64);
  EXPECT_EQ(size("64", "80").Height, 80);
  EXPECT_EQ(size("1", "65535").Height, 65535);
  EXPECT_THROW(size("", "64"), EContentConvertError);  // missing key
  EXPECT_THROW(size("64", "ten"), EContentConvertError);
  EXPECT_THROW(size("0", "64"), EContentConvertError);
  EXPECT_THROW(size("-5", "64"), EContentConvertError);
  EXPECT_THROW(size("65536", "1"), EContentConvertError);
  EXPECT_THROW(size("65535", "65535"), EContentConvertError);  // too many cells in all
}

TEST(MapDescriptionText, WritesTheFiveKeysInOrderWithCrLf) {
  EXPECT_EQ(MapDescriptionText(96, 72, "Save2"),
            "Width=96\r\nHeight=72\r\nMapFile=Save2\r\nRoofMapFile=Save2\r\n"
            "ObjectMapFile=Save2\r\n");
}

TEST(ReadMapDescription, ReadsEveryKeyFromTheFile) {
  content_test::TempFolder folder;
  const auto path = folder.Maps() / "Hand.bmm";
  content_test::WriteAll(path,
                         "objectmapfile=Things\nROOFMAPFILE=Tops\nheight= 12\nWidth=10\n"
                         "Comment=made by hand\nMapFile=Floor\n");
  const TMapDescription description = ReadMapDescription(path);
  EXPECT_EQ(description.Width, "10");
  EXPECT_EQ(description.Height, " 12");
  EXPECT_EQ(description.MapFile, "Floor");
  EXPECT_EQ(description.RoofMapFile, "Tops");
  EXPECT_EQ(description.ObjectMapFile, "Things");
  EXPECT_THROW(ReadMapDescription(folder.Maps() / "Missing.bmm"), EContentFileError);
}

}  // namespace
