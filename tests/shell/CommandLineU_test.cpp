// The command line: each option, the skipping rules, and bad values.
#include "shell/CommandLineU.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Resolver that marks what it was asked, so tests see that lookups happen.
std::string FakeResolve(const std::string& host) {
  return "resolved:" + host;
}

// Each call starts from a default-constructed TStartOptions and uses the marking resolver. The
// three-argument call can still pick up the password variable from the process environment, as the
// environment test below shows.
TStartOptions Parse(const Args& args) {
  TStartOptions options;
  ParseCommandLine(args, options, FakeResolve);
  return options;
}

// These defaults are the baseline for the other tests. For example, the short-option tests expect
// LocalPort 1910 and the two netspeed values 4096 and 131072 to survive an option that was
// skipped.
TEST(CommandLine, NoArgumentsGivesSinglePlayerDefaults) {
  const TStartOptions o = Parse({});
  EXPECT_FALSE(o.NetMode);
  EXPECT_FALSE(o.ServerMode);
  EXPECT_FALSE(o.DedicatedMode);
  EXPECT_FALSE(o.NetLogEnabled);
  EXPECT_EQ(o.UserName, "");
  EXPECT_EQ(o.UserPassword, "");
  EXPECT_EQ(o.MapName, "");
  EXPECT_EQ(o.ServerAddress, "");
  EXPECT_EQ(o.ServerPort, 0);
  EXPECT_EQ(o.LocalPort, 1910);
  EXPECT_EQ(o.NetSpeedUp, 4096);
  EXPECT_EQ(o.NetSpeedDown, 131072);
  EXPECT_EQ(o.MaxPlayers, 1024);
  EXPECT_FALSE(o.Windowed);
  EXPECT_TRUE(o.VSync);
  EXPECT_TRUE(o.SoundOn);
  EXPECT_FALSE(o.Headless);
  EXPECT_TRUE(o.LoginLimits);
}

// Only the exact lowercase spelling lifts the limits. "-NoLoginLimits" is an unknown argument, so
// it is skipped and LoginLimits stays true.
TEST(CommandLine, NoLoginLimitsLiftsTheHostsLimits) {
  EXPECT_FALSE(Parse({"-dedicated", "-nologinlimits"}).LoginLimits);
  EXPECT_TRUE(Parse({"-dedicated", "-NoLoginLimits"}).LoginLimits);
}

TEST(CommandLine, FlagsSetTheirModes) {
  struct Case {
    Args args;
    bool net, server, dedicated;
  };
  // "-dedicated" implies both server and net mode, while "-connect" sets only net mode. In the
  // last case, "-Server" and "-dedicated2" match nothing and a bare "server" is not an option, so
  // all three flags stay false.
  const Case cases[] = {
      {{"-server"}, true, true, false},
      {{"-dedicated"}, true, true, true},
      {{"-connect", "host", "2000"}, true, false, false},
      // Both: hosting flags set and a server address exists.
      {{"-server", "-connect", "h", "1"}, true, true, false},
      // Options are case-sensitive and exact.
      {{"-Server", "-dedicated2", "server"}, false, false, false},
  };
  for (const Case& c : cases) {
    const TStartOptions o = Parse(c.args);
    // The first argument is streamed into the failure message so a failing row can be told apart
    // from the others.
    EXPECT_EQ(o.NetMode, c.net) << c.args[0];
    EXPECT_EQ(o.ServerMode, c.server) << c.args[0];
    EXPECT_EQ(o.DedicatedMode, c.dedicated) << c.args[0];
  }
}

TEST(CommandLine, ValuesAreStored) {
  // "-netspeed" takes two values in order, up then down, so "1000" lands in NetSpeedUp and "8000"
  // in NetSpeedDown.
  const TStartOptions o = Parse({"-user", "Alice", "-pwd", "secret", "-map", "Town", "-localport",
                                 "2500", "-netspeed", "1000", "8000", "-netlog", "-maxplayers",
                                 "16", "-window", "-novsync", "-nosound", "-headless"});
  EXPECT_EQ(o.UserName, "Alice");
  EXPECT_EQ(o.UserPassword, "secret");
  EXPECT_EQ(o.MapName, "Town");
  EXPECT_EQ(o.LocalPort, 2500);
  EXPECT_EQ(o.NetSpeedUp, 1000);
  EXPECT_EQ(o.NetSpeedDown, 8000);
  EXPECT_TRUE(o.NetLogEnabled);
  EXPECT_EQ(o.MaxPlayers, 16);
  EXPECT_TRUE(o.Windowed);
  EXPECT_FALSE(o.VSync);
  EXPECT_FALSE(o.SoundOn);
  EXPECT_TRUE(o.Headless);
}

TEST(CommandLine, ConnectResolvesTheHostAndConvertsThePort) {
  const TStartOptions o = Parse({"-connect", "example", "1911"});
  EXPECT_TRUE(o.NetMode);
  EXPECT_EQ(o.ServerAddress, "resolved:example");
  EXPECT_EQ(o.ServerPort, 1911);
}

// An option without all of its values is skipped on its own. The next argument is then read as an
// option, not swallowed as a value, which is why "-server" after "-connect" still sets ServerMode.
TEST(CommandLine, ShortOptionsAreSkippedAloneAndTheRestReadAsOptions) {
  // "-connect" with one value left: ignored, and that value is an option.
  TStartOptions o = Parse({"-connect", "-server"});
  EXPECT_TRUE(o.ServerMode);
  EXPECT_EQ(o.ServerAddress, "");
  // "-netspeed" with one value left keeps both defaults.
  o = Parse({"-netspeed", "100"});
  EXPECT_EQ(o.NetSpeedUp, 4096);
  EXPECT_EQ(o.NetSpeedDown, 131072);
  // Value-taking options as the last argument.
  o = Parse({"-user"});
  EXPECT_EQ(o.UserName, "");
  o = Parse({"-map", "M", "-localport"});
  EXPECT_EQ(o.MapName, "M");
  EXPECT_EQ(o.LocalPort, 1910);
}

// A lone "." marks an empty password, but ".." does not match the mark and is stored as typed.
TEST(CommandLine, PasswordDotMeansEmpty) {
  EXPECT_EQ(Parse({"-pwd", "."}).UserPassword, "");
  EXPECT_EQ(Parse({"-pwd", ".."}).UserPassword, "..");
  // Last argument: the check still runs and the password stays empty.
  EXPECT_EQ(Parse({"-pwd"}).UserPassword, "");
}

// The fourth argument stands for the variable's value, with null meaning unset. It fills
// UserPassword only when no "-pwd" appears in option position. A "-pwd" consumed as the value of
// "-user" does not count, and blanks inside the value are kept.
TEST(CommandLine, PasswordComesFromTheEnvironmentWhenNoPwdOptionIsGiven) {
  struct Case {
    const char* what;
    Args args;
    const char* variable;  // null: not set
    const char* expected;
  };
  const Case cases[] = {
      {"variable alone, blanks kept whole",
       {"-user", "A"},
       "two words  and more",
       "two words  and more"},
      {"-pwd wins over the variable", {"-pwd", "typed"}, "from env", "typed"},
      {"-pwd with the empty mark wins too", {"-pwd", "."}, "from env", ""},
      {"-pwd as the user's name is no -pwd option", {"-user", "-pwd"}, "from env", "from env"},
      {"variable not set", {"-user", "A"}, nullptr, ""},
      {"variable set but empty", {"-user", "A"}, "", ""},
  };
  for (const Case& c : cases) {
    TStartOptions o;
    ParseCommandLine(c.args, o, FakeResolve, c.variable);
    EXPECT_EQ(o.UserPassword, c.expected) << c.what;
  }
}

TEST(CommandLine, PasswordVariableIsReadFromTheProcessEnvironment) {
  // The last argument 1 makes setenv overwrite any value already set.
  ASSERT_EQ(setenv(kPasswordVariable, "env secret", 1), 0);
  EXPECT_EQ(Parse({"-user", "A"}).UserPassword, "env secret");
  EXPECT_EQ(Parse({"-pwd", "arg"}).UserPassword, "arg");
  // The variable is removed again so later tests, which parse through the same process
  // environment, do not pick it up.
  unsetenv(kPasswordVariable);
  EXPECT_EQ(Parse({"-user", "A"}).UserPassword, "");
}

TEST(CommandLine, LaterOptionsReplaceEarlierOnes) {
  // Each repeat overwrites the stored value, so the last occurrence of an option wins.
  const TStartOptions o = Parse({"-user", "A", "-user", "B", "-map", "X", "-map", "Y"});
  EXPECT_EQ(o.UserName, "B");
  EXPECT_EQ(o.MapName, "Y");
}

TEST(CommandLine, UnknownArgumentsAreSkipped) {
  // "--verbose" is unknown and skipped, and "42" is then read as an option and skipped too. The
  // trailing "junk" is ignored in the same way.
  const TStartOptions o = Parse({"--verbose", "42", "-user", "Bob", "junk"});
  EXPECT_EQ(o.UserName, "Bob");
}

// The value is parsed, truncated to 16 bits, then capped at 1024. So "60000" becomes 1024, "65536"
// truncates to 0 and stays 0, and "-1" becomes 65535 and is capped to 1024. Zero passes through
// uncapped.
TEST(CommandLine, MaxPlayersIsKeptIn16BitsAndClampedToTheSlotTable) {
  struct Case {
    const char* value;
    uint16_t expected;
  };
  const Case cases[] = {
      {"1", 1},       {"0", 0},        {"1024", 1024},
      {"1025", 1024}, {"60000", 1024}, {"65536", 0},  // wraps to 0 in 16 bits
      {"-1", 1024},                                   // 65535 in 16 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse({"-maxplayers", c.value}).MaxPlayers, c.expected) << c.value;
  }
}

TEST(CommandLine, NetspeedTakes64BitValuesAndKeeps32Bits) {
  // Both values are parsed as 64-bit integers and keep only their low 32 bits. 4294967297 keeps 1,
  // while "-1" stays -1.
  const TStartOptions o = Parse({"-netspeed", "4294967297", "-1"});
  EXPECT_EQ(o.NetSpeedUp, 1);  // 2^32 + 1
  EXPECT_EQ(o.NetSpeedDown, -1);
}

TEST(CommandLine, ValueThatIsNotADecimalIntegerRaisesAndKeepsEarlierOptions) {
  // Each value here fails: an empty string, trailing text, hex, a leading blank, and a number past
  // the 32-bit range. The error is raised at "-localport", after the first "-user" was stored and
  // before the second was read.
  const char* bad[] = {"abc", "", "12x", "0x10", " 5", "99999999999"};
  for (const char* value : bad) {
    TStartOptions o;
    try {
      ParseCommandLine({"-user", "Early", "-localport", value, "-user", "Late"}, o, FakeResolve);
      ADD_FAILURE() << "no error for '" << value << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(value) + "' is not a valid integer value");
    }
    EXPECT_EQ(o.UserName, "Early") << value;
  }
  TStartOptions o;
  // Ports, netspeed values and maxplayers go through the same conversion, so a bad value raises
  // for each of them.
  EXPECT_THROW(ParseCommandLine({"-connect", "h", "port"}, o, FakeResolve), EConvertError);
  EXPECT_THROW(ParseCommandLine({"-netspeed", "1", "x"}, o, FakeResolve), EConvertError);
  EXPECT_THROW(ParseCommandLine({"-maxplayers", "many"}, o, FakeResolve), EConvertError);
}

TEST(CommandLine, StrToIntAcceptsSignsAndTheFullRange) {
  // StrToInt accepts a leading "+" or "-", leading zeros and the whole 32-bit range. One past
  // INT32_MAX, or a lone sign, raises instead.
  EXPECT_EQ(StrToInt("+7"), 7);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToInt("2147483647"), INT32_MAX);
  EXPECT_EQ(StrToInt("007"), 7);
  EXPECT_THROW(StrToInt("2147483648"), EConvertError);
  EXPECT_THROW(StrToInt("-"), EConvertError);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(CommandLine, HeadlessMeansNoSoundWhereverItStands) {
  // "-headless" turns sound off whether it stands alone, first, or between other options. The
  // identity resolver is enough because no "-connect" is given.
  for (const auto& args :
       {std::vector<std::string>{"-headless"}, std::vector<std::string>{"-headless", "-dedicated"},
        std::vector<std::string>{"-server", "-headless", "-user", "Ann"}}) {
    TStartOptions o;
    ParseCommandLine(args, o, [](const std::string& host) { return host; });
    EXPECT_TRUE(o.Headless);
    EXPECT_FALSE(o.SoundOn) << args.size();
  }
  TStartOptions windowed;
  // "-window" alone leaves SoundOn at its default.
  ParseCommandLine({"-window"}, windowed, [](const std::string& host) { return host; });
  EXPECT_TRUE(windowed.SoundOn);
}

TEST(CommandLine, DisplayScanNeverRaisesAndSeesTheDisplayFlags) {
  // Unlike ParseCommandLine, the scan does not raise on "-localport bad" and goes on to see the
  // later flags. "--help" and "-h" both set ShowHelp.
  const TStartOptions o =
      ScanDisplayOptions({"-localport", "bad", "-dedicated", "-window", "-headless", "--help"});
  EXPECT_TRUE(o.DedicatedMode);
  EXPECT_TRUE(o.Windowed);
  EXPECT_TRUE(o.Headless);
  EXPECT_TRUE(o.ShowHelp);
  // A flag consumed as a value is not a flag.
  EXPECT_FALSE(ScanDisplayOptions({"-user", "-window"}).Windowed);
  EXPECT_TRUE(ScanDisplayOptions({"-h"}).ShowHelp);
}

}  // namespace
