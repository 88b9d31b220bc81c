// Player defaults, hit points and the player record.
#include "world/PlayerObjekt.h"

TPlayer::TPlayer() : Inventory(std::make_unique<TInventory>()) {
  SetClass(kPlayerCode, kRecordSize);
  Texture = BaseTexture = 70;
  Alpha = 255;
  SrcBlend = kBlendSrcAlpha;
  DestBlend = kBlendInvSrcAlpha;
  Width = Height = 32;
  CellX = CellY = 30;
  Layer = 3;
  Mass = 3000;
  Damping = 0.75f;
  Radius = 8;
  Collides = true;
  Attributes.fill(8);
  AddOwnPicture();
}

TPlayer::~TPlayer() = default;

bool TPlayer::TakeDamage(uint16_t amount, uint8_t) {
  if (amount < Health) {
    Health = static_cast<uint8_t>(Health - amount);
    return false;
  }
  Health = 0;
  return true;
}

bool TPlayer::ReadRecord(TReadBuffer buffer, int32_t& position) {
  if (!RecordFits(buffer.size(), position, kRecordSize)) return false;
  // A record of another class would make this player write records that
  // peers decode as that class.
  int32_t peek = position;
  uint16_t code = 0;
  ReadWord(buffer, peek, code);
  if (code != kPlayerCode) return false;
  ReadFields(buffer, position);
  GiveStandardWeapon();
  return true;
}

bool TPlayer::WriteFileRecord(TWriteBuffer buffer, int32_t& position) const {
  if (!RecordFits(buffer.size(), position, kRecordSize)) return false;
  WritePlayerFields(buffer, position, true);
  return true;
}

void TPlayer::GiveStandardWeapon() {
  auto weapon = std::make_unique<TWeapon>();
  weapon->Owner = this;
  weapon->RefireDelay = 20;
  weapon->LastShot = 0;
  weapon->SetName("Browning High Power");
  weapon->BaseTexture = weapon->Texture = 13;
  weapon->Width = weapon->Height = 64;
  weapon->UpdateRenderItem();
  Weapon = std::move(weapon);
}

void TPlayer::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  WritePlayerFields(buffer, position, false);
}

void TPlayer::WritePlayerFields(TWriteBuffer buffer, int32_t& position, bool withPassword) const {
  WriteHead(buffer, position);
  // The player body: like the item body without velocity and spin.
  WriteWord(buffer, position, CellX);
  WriteWord(buffer, position, CellY);
  WriteByte(buffer, position, Layer);
  WriteSingle(buffer, position, OffsetX);
  WriteSingle(buffer, position, OffsetY);
  WriteSingle(buffer, position, Angle);
  WriteWord(buffer, position, Mass);
  WriteBool(buffer, position, Collectable);
  WriteBool(buffer, position, Ages);
  WriteSingle(buffer, position, Damping);
  WriteByte(buffer, position, Radius);
  WriteByte(buffer, position, AuxByte);
  WriteBool(buffer, position, Collides);
  WriteByte(buffer, position, SpareByte);
  // Peers never see a credential.
  static constexpr std::array<uint8_t, 30> kNoPassword{};
  WriteChars(buffer, position, std::span<const uint8_t>(withPassword ? Password : kNoPassword));
  WriteLong(buffer, position, Deaths);
  WriteLong(buffer, position, Kills);
  WriteLong(buffer, position, Tally);
  WriteChars(buffer, position, std::span<const uint8_t>(Attributes));
  WriteByte(buffer, position, MaxHealth);
  WriteByte(buffer, position, MaxStamina);
  WriteByte(buffer, position, Health);
  WriteByte(buffer, position, Stamina);
}

void TPlayer::ReadFields(TReadBuffer buffer, int32_t& position) {
  ReadWord(buffer, position, ClassCode);
  ReadHeadAfterCode(buffer, position);
  ReadWord(buffer, position, CellX);
  ReadWord(buffer, position, CellY);
  ReadByte(buffer, position, Layer);
  ReadSingle(buffer, position, OffsetX);
  ReadSingle(buffer, position, OffsetY);
  ReadSingle(buffer, position, Angle);
  ReadWord(buffer, position, Mass);
  ReadBool(buffer, position, Collectable);
  ReadBool(buffer, position, Ages);
  ReadSingle(buffer, position, Damping);
  ReadByte(buffer, position, Radius);
  ReadByte(buffer, position, AuxByte);
  ReadBool(buffer, position, Collides);
  ReadByte(buffer, position, SpareByte);
  ReadChars(buffer, position, std::span<uint8_t>(Password));
  ReadLong(buffer, position, Deaths);
  ReadLong(buffer, position, Kills);
  ReadLong(buffer, position, Tally);
  ReadChars(buffer, position, std::span<uint8_t>(Attributes));
  ReadByte(buffer, position, MaxHealth);
  ReadByte(buffer, position, MaxStamina);
  ReadByte(buffer, position, Health);
  ReadByte(buffer, position, Stamina);
}
