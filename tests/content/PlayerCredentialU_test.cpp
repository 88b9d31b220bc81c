// Tests of the player credential: the hashed layout, right and wrong
// passwords, the plain form of hand-made files and its upgrade, and that the
// two forms can never be mistaken for each other.
#include "content/PlayerCredentialU.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <string>

#include "content/ContentTestSupport.h"
#include "content/PlayerFilesU.h"
#include "world/ObjectU.h"

namespace {

constexpr std::array<uint8_t, kCredentialSaltBytes> kSalt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TPasswordField Plain(std::string_view text) {
  TPasswordField field{};
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
  return field;
}

TEST(PlayerCredential, TheHashedFormIsMarkerFormatSaltAndArgon2idOutput) {
  const TPasswordField field = HashPlayerPassword("hunter2", kSalt);
  EXPECT_EQ(field[0], 0);
  EXPECT_EQ(field[1], kCredentialFormatArgon2id);
  EXPECT_TRUE(std::equal(kSalt.begin(), kSalt.end(), field.begin() + 2));
  // The same function with the parameters the layout promises, called
  // directly.
  std::array<uint8_t, kCredentialHashBytes> expected{};
  ASSERT_EQ(argon2id_hash_raw(2, 19 * 1024, 1, "hunter2", 7, kSalt.data(), kSalt.size(),
                              expected.data(), expected.size()),
            ARGON2_OK);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), field.begin() + 14));
  EXPECT_EQ(CredentialForm(field), TCredentialForm::Hashed);
}

TEST(PlayerCredential, OnlyTheRightPasswordOpensAHashedField) {
  const TPasswordField field = HashPlayerPassword("Brass moor 1910");
  EXPECT_TRUE(VerifyPlayerPassword(field, "Brass moor 1910"));
  for (const char* wrong :
       {"", "brass moor 1910", "Brass moor 191", "Brass moor 19100", "Brass moor 1910 ", "\x00"}) {
    EXPECT_FALSE(VerifyPlayerPassword(field, wrong)) << "'" << wrong << "'";
  }
  // Any changed bit of salt or hash closes it.
  for (size_t at = 2; at < 30; ++at) {
    TPasswordField damaged = field;
    damaged[at] ^= 0x01;
    EXPECT_FALSE(VerifyPlayerPassword(damaged, "Brass moor 1910")) << at;
  }
}

TEST(PlayerCredential, EveryHashGetsItsOwnSalt) {
  const TPasswordField a = HashPlayerPassword("same");
  const TPasswordField b = HashPlayerPassword("same");
  EXPECT_NE(a, b);
  EXPECT_TRUE(VerifyPlayerPassword(a, "same"));
  EXPECT_TRUE(VerifyPlayerPassword(b, "same"));
  // Passwords longer than the field are fine in the hashed form.
  const std::string longer(200, 'x');
  EXPECT_TRUE(VerifyPlayerPassword(HashPlayerPassword(longer), longer));
  EXPECT_FALSE(VerifyPlayerPassword(HashPlayerPassword(longer), longer.substr(0, 199)));
}

TEST(PlayerCredential, APlainFieldMatchesItsTextExactly) {
  struct Case {
    TPasswordField field;
    std::string typed;
    bool opens;
  };
  TPasswordField junkAfterZero = Plain("abc");
  junkAfterZero[10] = 'Z';  // bytes after the first zero are not part of the text
  const std::string thirty = "0123456789abcdefghijklmnopqrst";
  const Case cases[] = {
      {Plain("secret"), "secret", true},
      {Plain("secret"), "Secret", false},  // case counts
      {Plain("secret"), "secre", false},   // a prefix is not enough
      {Plain("secret"), "secrets", false},
      {Plain("secret"), "", false},
      {Plain(""), "", true},  // an empty plain field takes the empty password
      {Plain(""), "x", false},
      {junkAfterZero, "abc", true},
      {Plain(thirty), thirty, true},  // all thirty bytes, no terminator
      {Plain(thirty), thirty + "u", false},
      {Plain("\xe4\xf6\xfc"), "\xe4\xf6\xfc", true},  // 8-bit characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CredentialForm(c.field), TCredentialForm::Plain) << c.typed;
    EXPECT_EQ(VerifyPlayerPassword(c.field, c.typed), c.opens) << "'" << c.typed << "'";
  }
  // A typed zero byte never matches the text that ends at the stored zero.
  EXPECT_FALSE(VerifyPlayerPassword(Plain("ab"), std::string_view("ab\0", 3)));
}

TEST(PlayerCredential, TheMarkerIsNeverTakenForPlainTextNorPlainTextForIt) {
  // Every plain field starts with a non-zero byte, or is all zeros.
  for (int first = 1; first < 256; ++first) {
    TPasswordField field{};
    field[0] = static_cast<uint8_t>(first);
    EXPECT_EQ(CredentialForm(field), TCredentialForm::Plain) << first;
    field.fill(static_cast<uint8_t>(first));
    EXPECT_EQ(CredentialForm(field), TCredentialForm::Plain) << first;
  }
  EXPECT_EQ(CredentialForm(TPasswordField{}), TCredentialForm::Plain);
  // A zero followed by a format this program does not know opens nothing,
  // not even the empty password it would be as text.
  for (int format = 2; format < 256; ++format) {
    TPasswordField field{};
    field[1] = static_cast<uint8_t>(format);
    EXPECT_EQ(CredentialForm(field), TCredentialForm::Unknown) << format;
    EXPECT_FALSE(VerifyPlayerPassword(field, "")) << format;
  }
  // A hashed field does not open with its own bytes typed as text.
  const TPasswordField hashed = HashPlayerPassword("pw", kSalt);
  const std::string asText(hashed.begin(), hashed.end());
  EXPECT_FALSE(VerifyPlayerPassword(hashed, asText));
  EXPECT_FALSE(VerifyPlayerPassword(hashed, ""));
}

TEST(PlayerCredential, ConstantTimeEqualComparesEveryByte) {
  const std::array<uint8_t, 4> a = {1, 2, 3, 4};
  struct Case {
    std::array<uint8_t, 4> b;
    bool equal;
  };
  const Case cases[] = {{{1, 2, 3, 4}, true},
                        {{0, 2, 3, 4}, false},
                        {{1, 2, 3, 5}, false},
                        {{1, 2, 3, 4 | 0x80}, false}};
  for (const Case& c : cases) EXPECT_EQ(ConstantTimeEqual(a, c.b), c.equal);
  EXPECT_FALSE(ConstantTimeEqual(a, std::span<const uint8_t>(a.data(), 3)));
  EXPECT_TRUE(ConstantTimeEqual({}, {}));
}

TEST(PlayerCredential, APlainFieldIsUpgradedAfterTheRightPasswordOnly) {
  TPlayer player;
  player.Password = Plain("letmein");
  EXPECT_FALSE(UpgradePlayerCredential(player, "LetMeIn"));
  EXPECT_EQ(player.Password, Plain("letmein"));

  EXPECT_TRUE(UpgradePlayerCredential(player, "letmein"));
  EXPECT_EQ(CredentialForm(player.Password), TCredentialForm::Hashed);
  EXPECT_TRUE(VerifyPlayerPassword(player.Password, "letmein"));
  EXPECT_FALSE(VerifyPlayerPassword(player.Password, "LetMeIn"));
  // The text is gone from the field.
  const std::string field(player.Password.begin(), player.Password.end());
  EXPECT_EQ(field.find("letmein"), std::string::npos);

  // Already hashed: nothing to do.
  const TPasswordField hashed = player.Password;
  EXPECT_FALSE(UpgradePlayerCredential(player, "letmein"));
  EXPECT_EQ(player.Password, hashed);
}

TEST(PlayerCredential, AnUpgradedPlayerFileKeepsTheHashedForm) {
  content_test::TempFolder folder;
  TMap map(true);
  map.SetSize(40, 40);
  TPlayer handMade;
  handMade.SetName("Oldtimer");
  handMade.Password = Plain("plain old");
  const auto path = folder.Players() / "Oldtimer.plr";
  SavePlayerFile(path, &handMade);

  TPlayer* player = nullptr;
  LoadPlayerFile(path, map, player);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(VerifyPlayerPassword(player->Password, "plain old"));
  ASSERT_TRUE(UpgradePlayerCredential(*player, "plain old"));
  SavePlayerFile(path, player);

  TPlayer* again = nullptr;
  LoadPlayerFile(path, map, again);
  EXPECT_EQ(CredentialForm(again->Password), TCredentialForm::Hashed);
  EXPECT_TRUE(VerifyPlayerPassword(again->Password, "plain old"));
  EXPECT_FALSE(VerifyPlayerPassword(again->Password, "plain ol"));
}

TEST(PlayerCredential, ANewAccountGetsAHashedField) {
  TPlayer player;
  SetPlayerCredential(player, "first login");
  EXPECT_EQ(CredentialForm(player.Password), TCredentialForm::Hashed);
  EXPECT_TRUE(VerifyPlayerPassword(player.Password, "first login"));
  EXPECT_FALSE(VerifyPlayerPassword(player.Password, "second login"));
}

}  // namespace
