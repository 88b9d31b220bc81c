// The game's command line for each launch mode and combination of options.
#include "frontend/BuildArguments.h"

#include <gtest/gtest.h>

namespace {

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

TFrontendSettings EmptyLogin() {
  TFrontendSettings s;
  s.Login.clear();
  return s;
}

struct ArgumentsCase {
  const char* what;
  TLaunchMode mode;
  TFrontendSettings (*settings)();
  const char* expected;
};

const ArgumentsCase kCases[] = {
    {"offline with the design defaults", TLaunchMode::Offline, Defaults,
     "-user Freshmeat -map Save2"},
    {"join with the design defaults", TLaunchMode::Join, Defaults,
     "-user Freshmeat -pwd pw -connect 10.0.0.7 1910"},
    {"listen server with the design defaults", TLaunchMode::ListenServer, Defaults,
     "-user Freshmeat -map Save2 -server"},
    {"dedicated with the design defaults", TLaunchMode::Dedicated, Defaults,
     "-user Freshmeat -map Save2 -dedicated"},
    // Offline never gets the network options, the password or the player limit.
    {"offline with everything", TLaunchMode::Offline, EveryOption,
     "-user Bob -map Town -window -novsync -nosound"},
    // A join never gets the map or the player limit.
    {"join with everything", TLaunchMode::Join, EveryOption,
     "-user Bob -pwd pw -connect 10.0.0.7 1910 -localport 2000 -netspeed 100 200 -netlog -window "
     "-novsync -nosound"},
    {"listen server with everything", TLaunchMode::ListenServer, EveryOption,
     "-user Bob -map Town -server -localport 2000 -netspeed 100 200 -maxplayers 8 -netlog -window "
     "-novsync -nosound"},
    {"dedicated with everything", TLaunchMode::Dedicated, EveryOption,
     "-user Bob -map Town -dedicated -localport 2000 -netspeed 100 200 -maxplayers 8 -netlog "
     "-window -novsync -nosound"},
    {"map unchecked", TLaunchMode::Dedicated, WithoutMap,
     "-user Bob -dedicated -localport 2000 -netspeed 100 200 -maxplayers 8 -netlog -window "
     "-novsync -nosound"},
    {"empty login still starts with -user", TLaunchMode::Offline, EmptyLogin, "-user  -map Save2"},
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) {
  *out << c.what;
}

class BuildArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(BuildArgumentsTest, BuildsTheModesArgumentsInOrder) {
  const ArgumentsCase& c = GetParam();
  int resolved = 0;
  const QString arguments =
      BuildArguments(c.mode, c.settings(), {QStringLiteral("game.example"), QStringLiteral("1910")},
                     [&](const QString& host) {
                       ++resolved;
                       EXPECT_EQ(host, QStringLiteral("game.example"));
                       return QStringLiteral("10.0.0.7");
                     });
  EXPECT_EQ(arguments.toStdString(), c.expected) << c.what;
  // Only a join needs the server's address.
  EXPECT_EQ(resolved, c.mode == TLaunchMode::Join ? 1 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildArgumentsTest, ::testing::ValuesIn(kCases));

TEST(BuildArgumentsTest, JoinInsertsTheResolverTextAndThePortAsTyped) {
  TFrontendSettings s;
  s.Password = QStringLiteral("pw");
  const QString arguments =
      BuildArguments(TLaunchMode::Join, s, {QStringLiteral("nowhere"), QStringLiteral(" 1910 x")},
                     [](const QString&) {
                       return QStringLiteral("ECant Resolve...Check your Internet connection");
                     });
  EXPECT_EQ(arguments,
            QStringLiteral("-user Freshmeat -pwd pw -connect ECant Resolve...Check your Internet "
                           "connection  1910 x"));
}

TEST(SplitArgumentsTest, CutsAtBlanksWithoutEmptyArguments) {
  EXPECT_EQ(SplitArguments(QStringLiteral("-user  -map Save2")),
            (QStringList{"-user", "-map", "Save2"}));
  EXPECT_EQ(SplitArguments(QStringLiteral("-user John Doe -map\tSave2 ")),
            (QStringList{"-user", "John", "Doe", "-map", "Save2"}));
  EXPECT_EQ(SplitArguments(QString()), QStringList{});
  EXPECT_EQ(SplitArguments(QStringLiteral("a") + QChar(0) + QStringLiteral("b")),
            (QStringList{"a", "b"}));
}

}  // namespace
