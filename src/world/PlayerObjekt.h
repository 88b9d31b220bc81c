// The player character: counters, credential, inventory, weapon and health.
#pragma once

#include "world/ItemObjekts.h"
#include "world/WidgetObjekts.h"

inline constexpr uint16_t kPlayerCode = 1;

class TPlayer : public TObjekt {
 public:
  static constexpr int32_t kRecordSize = 123;
  TPlayer();
  ~TPlayer() override;

  // Walking, running on stamina, turning and the walk frames; then the
  // weapon, the held item and the vehicle get the same states.
  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  // Flashlight beam ahead and a small glow around the player.
  void ApplyLight(TMapTileArray& tiles, double fraction, TRandom& random) override;
  // Hit points: the amount comes off Health; at or below 0 the player died.
  bool TakeDamage(uint16_t amount, uint8_t kind) override;
  // A player record starts at its own class code (which must be 1) and ends
  // with a fresh standard weapon for the player.
  bool ReadRecord(TReadBuffer buffer, int32_t& position) override;
  // WriteRecord writes the record for peers: the password bytes are zeros.
  // Player files keep the password and use this one instead.
  bool WriteFileRecord(TWriteBuffer buffer, int32_t& position) const;

  // Replaces the weapon by a new "Browning High Power" owned by this player.
  void GiveStandardWeapon();

  uint32_t Deaths = 0;
  uint32_t Kills = 0;
  uint32_t Tally = 0;
  std::array<uint8_t, 30> Password{};
  std::unique_ptr<TInventory> Inventory;
  TObjektRef<TObjekt> HeldItem;
  std::unique_ptr<TWeapon> Weapon;
  TObjektRef<TObjekt> Vehicle;
  std::array<uint8_t, 7> Attributes{};
  uint8_t MaxHealth = 30;
  uint8_t MaxStamina = 30;
  uint8_t Health = 30;
  uint8_t Stamina = 30;

 protected:
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};
