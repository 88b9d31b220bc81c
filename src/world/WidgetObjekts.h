// On-screen widgets: objects that never enter the map and are drawn at a
// screen position by the widget manager.
#pragma once

#include "world/ObjektCore.h"

inline constexpr uint16_t kInventoryCode = 3;
inline constexpr uint16_t kInterfaceObjektCode = 11;
inline constexpr uint16_t kButtonCode = 12;
inline constexpr uint16_t kStatusBarCode = 13;

// State entries a widget's HandleInput sets for the widget manager: 10 asks
// to be dragged, 11 lets the mouse event fall through to the widgets below.
inline constexpr int kWidgetDragState = 10;
inline constexpr int kWidgetPassState = 11;

class TInterfaceObjekt : public TObjekt {
 public:
  static constexpr int32_t kRecordSize = 53;
  TInterfaceObjekt() : TInterfaceObjekt(kInterfaceObjektCode, kRecordSize) {}

  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;

 protected:
  TInterfaceObjekt(uint16_t classCode, int32_t recordSize);
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};

class TButton : public TInterfaceObjekt {
 public:
  TButton();
};

// Health and stamina bars of the local player.
class TStatusBar : public TInterfaceObjekt {
 public:
  TStatusBar();

  // Asks the widget manager to let the bar be dragged.
  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  // Bar widths: value / maximum x 80 pixels; a bar whose maximum is 0 (or
  // whose source is gone) keeps its width.
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;

  // Points the four bars at an object's bytes; the bars stop following them
  // once that object is freed (BarSource() is then nullptr).
  void Attach(const TObjekt& source, const uint8_t* health, const uint8_t* maxHealth,
              const uint8_t* stamina, const uint8_t* maxStamina);
  const TObjekt* BarSource() const { return source_.Get(); }

  const uint8_t* HealthRef = nullptr;
  const uint8_t* MaxHealthRef = nullptr;
  const uint8_t* StaminaRef = nullptr;
  const uint8_t* MaxStaminaRef = nullptr;

 private:
  TObjektRef<const TObjekt> source_;
  bool attached_ = false;
};

// The player's inventory window; it has no record.
class TInventory : public TInterfaceObjekt {
 public:
  TInventory();

  // Asks the widget manager to let the inventory be dragged.
  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;

  std::vector<std::vector<TObjekt*>> Slots;

 protected:
  int32_t RecordBytes() const override { return 0; }
};
