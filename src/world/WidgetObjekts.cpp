// Widget defaults, their render items and the widget record.
#include "world/WidgetObjekts.h"

// Subclasses pass their own class code and record size through this constructor; the blending
// matches the player's.
TInterfaceObjekt::TInterfaceObjekt(uint16_t classCode, int32_t recordSize) {
  SetClass(classCode, recordSize);
  Alpha = 255;
  SrcBlend = kBlendSrcAlpha;
  DestBlend = kBlendInvSrcAlpha;
}

// Plain widgets ignore both input and animation.
void TInterfaceObjekt::HandleInput(TActionStates&, TGameTime, TSpawnList&) {}
void TInterfaceObjekt::Animate(TGameTime, TSpawnList&, TRandom&) {}

template <typename Self, typename Io>
void TInterfaceObjekt::Fields(Self& self, Io& io) {
  // A widget record is the head followed by the widget body, written and read by the same
  // template.
  HeadFields(self, io);
  WidgetBodyFields(self, io);
}
void TInterfaceObjekt::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TInterfaceObjekt::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}

// A button keeps the base 53-byte record and differs only by its code and size.
TButton::TButton() : TInterfaceObjekt(kButtonCode, kRecordSize) {
  Width = 64;
  Height = 16;
}

namespace {

TRenderItem WidgetItem(uint32_t colour, uint16_t texture, float offsetX, float offsetY, float width,
                       float height, std::string_view text, uint8_t kind) {
  TRenderItem item;
  // Every widget item uses alpha blending like the widget itself.
  SetRenderItem(item, colour, texture, 0, offsetX, offsetY, width, height, 1, kBlendSrcAlpha,
                kBlendInvSrcAlpha, text, kind);
  return item;
}

}  // namespace

// The order of the pushes fixes the indices: the stamina bar is item 3 and the health bar item 4,
// which Animate addresses by number. Inserting an item before them would make Animate resize the
// wrong items.
TStatusBar::TStatusBar() : TInterfaceObjekt(kStatusBarCode, kRecordSize) {
  Width = 105;
  Height = 41;
  // Background, the two labels, then the stamina and health bars on top.
  RenderItems.push_back(WidgetItem(0xFFCCCCCC, 86, 64, 32, 128, 64, "", kRenderSprite));
  // Text items have zero width and height.
  RenderItems.push_back(WidgetItem(0x70000000, 0, 7, 19, 0, 0, "E", kRenderText));
  RenderItems.push_back(WidgetItem(0x70000000, 0, 7, 7, 0, 0, "H", kRenderText));
  // Both bars start at the full 80 pixels, the same as kBarWidth.
  RenderItems.push_back(WidgetItem(0x500000C0, 2, 18, 22, 80, 8, "", kRenderBar));
  RenderItems.push_back(WidgetItem(0x50C00000, 2, 18, 10, 80, 8, "", kRenderBar));
}

void TStatusBar::Attach(const TObjekt& source, const uint8_t* health, const uint8_t* maxHealth,
                        const uint8_t* stamina, const uint8_t* maxStamina) {
  // source_ lets Animate notice when the owner of the four byte pointers has been freed. attached_
  // separates a bar that never had a source (it still follows its pointers, or skips null ones)
  // from one whose source is gone.
  source_ = TObjektRef<const TObjekt>(&source);
  HealthRef = health;
  MaxHealthRef = maxHealth;
  StaminaRef = stamina;
  MaxStaminaRef = maxStamina;
  attached_ = true;
}

void TStatusBar::HandleInput(TActionStates& states, TGameTime, TSpawnList&) {
  // Entry 10 is set on every call, so the widget manager may drag the bar.
  states[kWidgetDragState] = 1;
}

namespace {

constexpr float kBarWidth = 80;
constexpr size_t kStaminaBarItem = 3;
constexpr size_t kHealthBarItem = 4;

void SetBarWidth(TRenderItem& bar, const uint8_t* value, const uint8_t* maximum) {
  if (value == nullptr || maximum == nullptr || *maximum == 0) return;
  // For example, a value of 15 against a maximum of 30 gives 15 / 30 x 80 = 40 pixels.
  bar.Width = static_cast<float>(static_cast<double>(*value) / *maximum * kBarWidth);
}

}  // namespace

void TStatusBar::Animate(TGameTime, TSpawnList&, TRandom&) {
  // The bytes belong to a player that may have been freed meanwhile.
  if (attached_ && source_.Get() == nullptr) return;
  // Items 3 and 4 are indexed only when at least five items exist.
  if (RenderItems.size() <= kHealthBarItem) return;
  SetBarWidth(RenderItems[kHealthBarItem], HealthRef, MaxHealthRef);
  SetBarWidth(RenderItems[kStaminaBarItem], StaminaRef, MaxStaminaRef);
}

// A record size of 0 matches RecordBytes, so the inventory writes no record.
TInventory::TInventory() : TInterfaceObjekt(kInventoryCode, 0) {
  Width = 255;
  Height = 179;
  struct Sprite {
    uint16_t texture;
    float x, y, width, height;
  };
  // The 512x256 sprite comes first and is drawn under the rest, which follow in the order listed.
  static constexpr Sprite kSprites[] = {
      {85, 256, 128, 512, 256}, {12, 229, 130, 128, 64}, {13, 123, 130, 64, 64},
      {10, 229, 51, 128, 64},   {11, 123, 51, 64, 64},   {42, 65, 146, 32, 32},
      {42, 33, 146, 32, 32},    {39, 65, 114, 32, 32},   {43, 33, 114, 32, 32},
      {30, 33, 67, 32, 32},     {32, 65, 35, 32, 32},    {31, 33, 35, 32, 32},
  };
  for (const Sprite& sprite : kSprites) {
    RenderItems.push_back(WidgetItem(0xFFFFFFFF, sprite.texture, sprite.x, sprite.y, sprite.width,
                                     sprite.height, "", kRenderSprite));
  }
}

void TInventory::HandleInput(TActionStates& states, TGameTime, TSpawnList&) {
  // Entry 10 is set on every call, so the widget manager may drag the window.
  states[kWidgetDragState] = 1;
}
