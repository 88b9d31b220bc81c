// Host name resolution: which texts count as dotted addresses, when the name
// lookup is asked, and the operating system's lookup of the game.
#include "net/vrxDNSResolve.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/posix/OsHostLookup.h"

namespace {

// A lookup that records every name it is asked for and answers with a fixed result.
struct RecordingLookup {
  std::optional<std::string> answer;
  std::vector<std::string> asked;

  HostNameLookup AsFunction() {
    return [this](const std::string& name) {
      asked.push_back(name);
      return answer;
    };
  }
};

struct DottedCase {
  const char* host;
  bool passes;  // returned unchanged without a lookup
};

const DottedCase kDottedCases[] = {
    {"192.168.0.10", true},
    {"010.001.000.001", true},  // leading zeros are kept, parts are 10, 1, 0, 1
    {"0.0.0.0", true},
    {"255.255.255.255", true},
    {"+1.2.3.4", true},  // a sign still converts as a decimal integer
    {"-0.0.0.0", true},
    {"256.1.1.1", false},  // out of range
    {"1.2.3.a", false},    // last part does not convert, counts as 300
    {"1.2.3.", false},     // an empty part does not convert either
    {"1..2.3", false},
    {"1.2.3", false},      // two dots: a name
    {"1.2.3.4.5", false},  // four dots: a name
    {"", false},           // an empty text is looked up too
    {" 1.2.3.4", false},   // blanks are not part of a decimal integer
    {"1.2.3.-1", false},
    {"1.2.3.99999999999", false},  // too big to convert at all
    {"example.com", false},
};

void PrintTo(const DottedCase& c, std::ostream* out) {
  *out << '"' << c.host << '"';
}

class DottedQuadTest : public ::testing::TestWithParam<DottedCase> {};

TEST_P(DottedQuadTest, DottedAddressesComeBackUnchangedAndEverythingElseIsLookedUp) {
  const DottedCase& c = GetParam();
  RecordingLookup lookup;
  lookup.answer = "10.20.30.40";
  const std::string result = ResolveHost(c.host, lookup.AsFunction());
  if (c.passes) {
    EXPECT_EQ(result, c.host);
    EXPECT_TRUE(lookup.asked.empty());
  } else {
    EXPECT_EQ(result, "10.20.30.40");
    ASSERT_EQ(lookup.asked.size(), 1u);
    EXPECT_EQ(lookup.asked[0], c.host);
  }
  EXPECT_EQ(DottedQuadAddress(c.host).has_value(), c.passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DottedQuadTest, ::testing::ValuesIn(kDottedCases));

TEST(ResolveHostTest, FailedOrEmptyLookupGivesTheFailureText) {
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    RecordingLookup lookup;
    lookup.answer = answer;
    EXPECT_EQ(ResolveHost("no.such.host", lookup.AsFunction()),
              "ECant Resolve...Check your Internet connection");
  }
  EXPECT_EQ(ResolveHost("", HostNameLookup{}), "ECant Resolve...Check your Internet connection");
}

TEST(ResolveHostTest, DottedQuadAddressReadsPartsAsDecimal) {
  EXPECT_EQ(DottedQuadAddress("010.001.000.001"), 0x0A010001u);
  EXPECT_EQ(DottedQuadAddress("192.168.0.10"), 0xC0A8000Au);
  EXPECT_EQ(DottedQuadAddress("255.255.255.255"), 0xFFFFFFFFu);
  const auto parts = DottedQuadParts("7.x.300.-4");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(*parts, (std::array<int64_t, 4>{7, 300, 300, -4}));
  EXPECT_FALSE(DottedQuadParts("1.2.3").has_value());
}

TEST(OsHostLookupTest, ResolvesTheLocalHostThroughTheSystem) {
  EXPECT_EQ(platform::OsHostLookup("127.0.0.1"), "127.0.0.1");
  const auto localhost = platform::OsHostLookup("localhost");
  ASSERT_TRUE(localhost.has_value());
  EXPECT_EQ(localhost->rfind("127.", 0), 0u) << *localhost;
  EXPECT_EQ(ResolveHost("localhost", platform::OsHostLookup).rfind("127.", 0), 0u);
}

TEST(OsHostLookupTest, AnImpossibleNameFails) {
  // Labels over 63 characters cannot be looked up, so no network is needed.
  const std::string tooLong(300, 'a');
  EXPECT_FALSE(platform::OsHostLookup(tooLong).has_value());
  EXPECT_EQ(ResolveHost(tooLong, platform::OsHostLookup),
            "ECant Resolve...Check your Internet connection");
}

}  // namespace
