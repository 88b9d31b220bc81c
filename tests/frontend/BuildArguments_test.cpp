// The game's argument list for each launch mode and combination of options,
// and the values that stop a start.
#include "frontend/BuildArguments.h"

#include <gtest/gtest.h>

namespace {

// Every option is switched on with distinct values, so each expected string shows exactly which
// options a mode passes on.
TFrontendSettings EveryOption() {
  TFrontendSettings s;
  s.Login = QStringLiteral("Bob");
  s.Password = QStringLiteral("pw");
  s.UseLocalPort = true;
  s.LocalPort = QStringLiteral("2000");
  s.UseNetSpeed = true;
  s.NetSpeedUp = QStringLiteral("100");
  s.NetSpeedDown = QStringLiteral("200");
  s.UseMaxPlayers = true;
  s.MaxPlayers = QStringLiteral("8");
  s.UseMap = true;
  s.Map = QStringLiteral("Town");
  s.NoVSync = true;
  s.NetLog = true;
  s.Window = true;
  s.NoSound = true;
  return s;
}

// Only the password is set here. The expected strings show that the login and map fall back to
// Freshmeat and Save2 from the settings' defaults.
TFrontendSettings Defaults() {
  TFrontendSettings s;
  s.Password = QStringLiteral("pw");
  return s;
}

TFrontendSettings WithoutMap() {
  TFrontendSettings s = EveryOption();
  s.UseMap = false;
  return s;
}

TFrontendSettings Blanks() {
  TFrontendSettings s;
  // Both values keep their inner blanks and must reach the game as one argument each.
  s.Login = QStringLiteral("John  Doe");
  s.Map = QStringLiteral("My Town");
  return s;
}

struct ArgumentsCase {
  const char* what;
  TLaunchMode mode;
  // A function rather than a value, so each case builds its own settings when it runs.
  TFrontendSettings (*settings)();
  const char* expected;
};

// Each expected string is the argument list joined with '|'. The server's address and port appear
// only in join cases.
const ArgumentsCase kCases[] = {
    {"offline with the design defaults", TLaunchMode::Offline, Defaults,
     "-user|Freshmeat|-map|Save2"},
    {"join with the design defaults", TLaunchMode::Join, Defaults,
     "-user|Freshmeat|-connect|10.0.0.7|1910"},
    {"listen server with the design defaults", TLaunchMode::ListenServer, Defaults,
     "-user|Freshmeat|-map|Save2|-server"},
    {"dedicated with the design defaults", TLaunchMode::Dedicated, Defaults,
     "-user|Freshmeat|-map|Save2|-dedicated"},
    // Offline never gets the network options or the player limit.
    {"offline with everything", TLaunchMode::Offline, EveryOption,
     "-user|Bob|-map|Town|-window|-novsync|-nosound"},
    // A join never gets the map or the player limit, and never the password.
    {"join with everything", TLaunchMode::Join, EveryOption,
     "-user|Bob|-connect|10.0.0.7|1910|-localport|2000|-netspeed|100|200|-netlog|-window|"
     "-novsync|-nosound"},
    {"listen server with everything", TLaunchMode::ListenServer, EveryOption,
     "-user|Bob|-map|Town|-server|-localport|2000|-netspeed|100|200|-maxplayers|8|-netlog|"
     "-window|-novsync|-nosound"},
    {"dedicated with everything", TLaunchMode::Dedicated, EveryOption,
     "-user|Bob|-map|Town|-dedicated|-localport|2000|-netspeed|100|200|-maxplayers|8|-netlog|"
     "-window|-novsync|-nosound"},
    {"map unchecked", TLaunchMode::Dedicated, WithoutMap,
     "-user|Bob|-dedicated|-localport|2000|-netspeed|100|200|-maxplayers|8|-netlog|-window|"
     "-novsync|-nosound"},
    {"values with blanks stay whole", TLaunchMode::Offline, Blanks, "-user|John  Doe|-map|My Town"},
};

// GoogleTest calls this to name a parameter, so a failing case shows its description instead of
// raw bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* out) {
  *out << c.what;
}

class BuildArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(BuildArgumentsTest, BuildsTheModesArgumentsInOrder) {
  const ArgumentsCase& c = GetParam();
  const TLaunchArguments launch =
      BuildArguments(c.mode, c.settings(), {QStringLiteral("10.0.0.7"), QStringLiteral("1910")});
  // An empty refusal means the settings were accepted.
  EXPECT_EQ(launch.Refusal, QString()) << c.what;
  EXPECT_EQ(launch.Arguments.join(QLatin1Char('|')).toStdString(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildArgumentsTest, ::testing::ValuesIn(kCases));

TEST(BuildArgumentsRefusalTest, BadValuesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    TLaunchMode mode;
    void (*change)(TFrontendSettings&);
    const char* port;
    // An empty refusal means the values are accepted. Any refusal must come with an empty argument
    // list.
    const char* refusal;  // empty: accepted
  };
  // Leaves the default settings untouched, so only the port given in the case can cause a refusal.
  const auto none = [](TFrontendSettings&) {};
  const Case cases[] = {
      {"blank login", TLaunchMode::Offline, [](TFrontendSettings& s) { s.Login = " "; }, "1910",
       "Enter a login name first."},
      {"port with options in it", TLaunchMode::Join, none, "1910 -statedump f",
       "The selected server's port \"1910 -statedump f\" is not a port from 1 to 65535."},
      {"port with blanks around it", TLaunchMode::Join, none, " 1910 ", ""},
      {"port out of range", TLaunchMode::Join, none, "65536",
       "The selected server's port \"65536\" is not a port from 1 to 65535."},
      {"bad port is no matter when hosting", TLaunchMode::ListenServer, none, "x", ""},
      {"empty map when checked", TLaunchMode::Offline, [](TFrontendSettings& s) { s.Map = ""; },
       "1910", "Enter a map name for -map."},
      {"empty map, unchecked", TLaunchMode::Offline,
       [](TFrontendSettings& s) {
         s.Map = "";
         s.UseMap = false;
       },
       "1910", ""},
      {"local port checked but empty", TLaunchMode::Dedicated,
       [](TFrontendSettings& s) {
         s.UseLocalPort = true;
         s.LocalPort = "";
       },
       "1910", "-localport needs a port from 1 to 65535."},
      {"local port unchecked is not looked at", TLaunchMode::Dedicated,
       [](TFrontendSettings& s) { s.LocalPort = "junk"; }, "1910", ""},
      {"player limit over 1024", TLaunchMode::Dedicated,
       [](TFrontendSettings& s) {
         s.UseMaxPlayers = true;
         s.MaxPlayers = "1025";
       },
       "1910", "-maxplayers needs a number from 1 to 1024."},
      {"net speed with a second option", TLaunchMode::Join,
       [](TFrontendSettings& s) {
         s.UseNetSpeed = true;
         s.NetSpeedUp = "4096 -statedump";
       },
       "1910", "-netspeed needs two numbers of bytes per second."},
  };
  for (const Case& c : cases) {
    TFrontendSettings s;
    c.change(s);
    const TLaunchArguments launch =
        BuildArguments(c.mode, s, {QStringLiteral("10.0.0.7"), QLatin1String(c.port)});
    EXPECT_EQ(launch.Refusal.toStdString(), c.refusal) << c.what;
    // A refusal and an argument list never come together: the list is empty exactly when the case
    // expects a refusal.
    EXPECT_EQ(launch.Arguments.isEmpty(), *c.refusal != '\0') << c.what;
  }
}

TEST(BuildArgumentsRefusalTest, PortsAreDigitsFrom1To65535) {
  // Blanks around the port are trimmed and leading zeros are allowed, so 01910 reads as 1910. A
  // sign, an inner blank, trailing letters, 0, any value over 65535 and a number too long for any
  // integer are all refused.
  for (const char* good : {"1", "65535", " 1910 ", "01910"}) EXPECT_TRUE(ParsePort(good)) << good;
  for (const char* bad : {"", "0", "65536", "+1910", "-1", "19 10", "1910x", "99999999999999"}) {
    EXPECT_FALSE(ParsePort(bad)) << bad;
  }
}

}  // namespace
