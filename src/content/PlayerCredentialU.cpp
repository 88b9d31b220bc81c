// Argon2id credentials in the player record's password field, the plain form
// of hand-made files, and their constant-time checks.
#include "content/PlayerCredentialU.h"

#include <argon2.h>

#include <algorithm>
#include <random>

#include "world/PlayerObjekt.h"

namespace {

// These costs are part of the stored format: changing passes, memory or lanes changes every hash,
// so fields already written would stop verifying. 19 * 1024 is the 19,456 KiB of format 1.
constexpr uint32_t kPasses = 2;
constexpr uint32_t kMemoryKiB = 19 * 1024;
constexpr uint32_t kLanes = 1;
// The salt starts after the marker and format bytes, at 2, and the hash at 2 + 12 = 14. The assert
// checks that 14 + 16 fills the 30-byte field exactly.
constexpr size_t kSaltAt = 2;
constexpr size_t kHashAt = kSaltAt + kCredentialSaltBytes;
static_assert(kHashAt + kCredentialHashBytes == std::tuple_size_v<TPasswordField>);

// Any argon2 result other than ARGON2_OK becomes false. Each caller decides what that means:
// HashPlayerPassword throws, VerifyPlayerPassword refuses the password.
bool ComputeHash(std::string_view password, std::span<const uint8_t> salt,
                 std::span<uint8_t, kCredentialHashBytes> out) {
  return argon2id_hash_raw(kPasses, kMemoryKiB, kLanes, password.data(), password.size(),
                           salt.data(), salt.size(), out.data(), out.size()) == ARGON2_OK;
}

}  // namespace

TCredentialForm CredentialForm(const TPasswordField& field) {
  // A non-zero first byte means text. A field starting 0, 0 is plain as well. Only 0 followed by a
  // non-zero byte is treated as a hash, and then only format 1 is known.
  if (field[0] != 0 || field[1] == 0) return TCredentialForm::Plain;
  return field[1] == kCredentialFormatArgon2id ? TCredentialForm::Hashed : TCredentialForm::Unknown;
}

TPasswordField HashPlayerPassword(std::string_view password,
                                  std::span<const uint8_t, kCredentialSaltBytes> salt) {
  TPasswordField field{};
  field[0] = 0;
  field[1] = kCredentialFormatArgon2id;
  std::copy(salt.begin(), salt.end(), field.begin() + kSaltAt);
  if (!ComputeHash(
          password, salt,
          std::span<uint8_t, kCredentialHashBytes>(field.data() + kHashAt, kCredentialHashBytes))) {
    throw ECredentialError("The password hash could not be computed");
  }
  return field;
}

// Each salt byte is the low 8 bits of one random_device draw, so 12 draws fill the salt.
TPasswordField HashPlayerPassword(std::string_view password) {
  // random_device reads the kernel's generator on this platform.
  std::random_device random;
  std::array<uint8_t, kCredentialSaltBytes> salt{};
  for (uint8_t& byte : salt) byte = static_cast<uint8_t>(random());
  return HashPlayerPassword(password, salt);
}

bool ConstantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // Lengths are not secret, so they may end the check early. Only the content loop must run in
  // full.
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from ending the loop at the first difference.
  volatile uint8_t difference = 0;
  // Every byte's XOR is ORed in, so one differing byte anywhere leaves a non-zero result, and the
  // loop still runs to the end.
  for (size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

bool VerifyPlayerPassword(const TPasswordField& field, std::string_view password) {
  switch (CredentialForm(field)) {
    case TCredentialForm::Hashed: {
      std::array<uint8_t, kCredentialHashBytes> hash{};
      const std::span<const uint8_t> salt(field.data() + kSaltAt, kCredentialSaltBytes);
      if (!ComputeHash(password, salt, hash)) return false;
      return ConstantTimeEqual(hash, std::span(field.data() + kHashAt, kCredentialHashBytes));
    }
    case TCredentialForm::Plain: {
      // Both sides as 30 zero-padded bytes: the stored text ends at its
      // first zero, and a typed password longer than the field never fits.
      TPasswordField stored{};
      // The stored text ends at its first zero, and the rest of stored stays zero, so both sides
      // are compared as padded 30-byte blocks.
      const auto end = std::find(field.begin(), field.end(), uint8_t{0});
      std::copy(field.begin(), end, stored.begin());
      TPasswordField typed{};
      const size_t length = std::min(password.size(), typed.size());
      std::copy_n(password.begin(), length, typed.begin());
      // Truncation alone would let a 31-byte password whose first 30 bytes match compare equal. An
      // embedded zero would also match the padding. fits rejects both, and it is checked after the
      // comparison, so the comparison always runs.
      const bool fits =
          password.size() <= typed.size() && password.find('\0') == std::string_view::npos;
      return ConstantTimeEqual(stored, typed) && fits;
    }
    // An unknown format opens with no password at all.
    case TCredentialForm::Unknown:
      break;
  }
  return false;
}

TCredentialCheck CheckPlayerCredential(const TPasswordField& field, std::string_view password) {
  TCredentialCheck check;
  check.Opens = VerifyPlayerPassword(field, password);
  // Only a plain field that opened gets a rehash, with a fresh random salt. The caller stores
  // Rehashed in place of the text.
  if (check.Opens && CredentialForm(field) == TCredentialForm::Plain) {
    check.Rehashed = HashPlayerPassword(password);
  }
  return check;
}

void SetPlayerCredential(TPlayer& player, std::string_view password) {
  player.Password = HashPlayerPassword(password);
}

bool UpgradePlayerCredential(TPlayer& player, std::string_view password) {
  // A field already hashed, or of unknown format, is left alone. The password is verified before
  // anything is rewritten, so a wrong one never replaces the field.
  if (CredentialForm(player.Password) != TCredentialForm::Plain) return false;
  if (!VerifyPlayerPassword(player.Password, password)) return false;
  player.Password = HashPlayerPassword(password);
  return true;
}
