// The credential in a player record's 30-byte password field: a salted
// Argon2id hash in the form this program writes, or the plain text of files
// made by hand, told apart by the field's first two bytes.
//
// Hashed form (30 bytes):
//   0      0x00             marker: a plain field never starts with a zero
//   1      format, non-zero   byte followed by a non-zero one
//   2..13  salt (12 random bytes)
//   14..29 Argon2id output (16 bytes)
// Format 1: Argon2id version 0x13, 2 passes, 19,456 KiB, 1 lane.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

class TPlayer;

using TPasswordField = std::array<uint8_t, 30>;

inline constexpr size_t kCredentialSaltBytes = 12;
inline constexpr size_t kCredentialHashBytes = 16;
inline constexpr uint8_t kCredentialFormatArgon2id = 1;

// The hash function could not run (out of memory, for one).
class ECredentialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TCredentialForm {
  Plain,   // text, zero-padded (all zeros: the empty password)
  Hashed,  // the marker and a format this program knows
  Unknown  // the marker with a format it does not know: matches nothing
};

TCredentialForm CredentialForm(const TPasswordField& field);

// The hashed field for password with this salt (for reproducible content and
// tests) or with a fresh random salt. Raise ECredentialError on failure.
TPasswordField HashPlayerPassword(std::string_view password,
                                  std::span<const uint8_t, kCredentialSaltBytes> salt);
TPasswordField HashPlayerPassword(std::string_view password);

// True when password opens the field: the hash of password with the stored
// salt equals the stored hash, or, for a plain field, password equals the
// stored text (up to its first zero byte or all 30 bytes), byte for byte.
// Both comparisons take the same time wherever the bytes differ.
bool VerifyPlayerPassword(const TPasswordField& field, std::string_view password);

// Equality of two byte strings that looks at every byte whatever it finds, so
// its time tells nothing about where they differ (only their lengths count).
bool ConstantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);

// A login's check on a copy of the stored field, safe on any thread: whether
// password opens it, and for a plain field that it opens, the hashed field
// to store instead.
struct TCredentialCheck {
  bool Opens = false;
  std::optional<TPasswordField> Rehashed;
};
TCredentialCheck CheckPlayerCredential(const TPasswordField& field, std::string_view password);

// A new account: the player's field gets the hash of password.
void SetPlayerCredential(TPlayer& player, std::string_view password);

// After a successful login: a plain field is rewritten in the hashed form.
// Returns true when the field changed (the caller then saves the player
// file); false for a field already hashed or a password that does not open it.
bool UpgradePlayerCredential(TPlayer& player, std::string_view password);
