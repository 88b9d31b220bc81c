// Player defaults, hit points and the player record.
#include "world/PlayerObjekt.h"

// Inventory is built in the initializer, so a new player owns its inventory window before the body
// runs; SetClass gets the same code and record size that ReadRecord and WriteFileRecord check.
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
  // All seven attributes start at 8.
  Attributes.fill(8);
  AddOwnPicture();
}

TPlayer::~TPlayer() = default;

// Health falls to 0 and never wraps. With Health 30, an amount of 12 leaves 18 and returns false;
// an amount of 30 or more leaves 0 and returns true. The kind byte is ignored.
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
  TRecordReader io(buffer, position);
  io(ClassCode);
  ReadFields(io);
  // The weapon is not in the record, so each successful read replaces it with a new standard one.
  GiveStandardWeapon();
  return true;
}

bool TPlayer::WriteFileRecord(TWriteBuffer buffer, int32_t& position) const {
  if (!RecordFits(buffer.size(), position, kRecordSize)) return false;
  TRecordWriter io(buffer, position);
  // With KeepsSecrets set, io.Secret writes the real password bytes.
  io.KeepsSecrets = true;
  io(ClassCode);
  WriteFields(io);
  return true;
}

// Any previous weapon is freed when the new one is assigned.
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

// The player body is the item body without velocity and spin. Peers never
// see the credential (see TRecordWriter::Secret).
template <typename Self, typename Io>
void TPlayer::Fields(Self& self, Io& io) {
  // The field order is the record layout. One template drives both reading and writing, so the two
  // directions stay in step; a reordering changes the format of both files and peer records.
  HeadFields(self, io);
  io(self.CellX);
  io(self.CellY);
  io(self.Layer);
  io(self.OffsetX, kOffsetBounds);
  io(self.OffsetY, kOffsetBounds);
  io.Angle(self.Angle);
  io(self.Mass);
  io(self.Collectable);
  io(self.Ages);
  io(self.Damping, kDampingBounds);
  io(self.Radius);
  io(self.AuxByte);
  io(self.Collides);
  io(self.SpareByte);
  io.Secret(self.Password);
  io(self.Deaths);
  io(self.Kills);
  io(self.Tally);
  io(self.Attributes);
  io(self.MaxHealth);
  io(self.MaxStamina);
  io(self.Health);
  io(self.Stamina);
}
void TPlayer::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TPlayer::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}
