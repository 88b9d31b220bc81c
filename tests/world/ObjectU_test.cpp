// The object classes: constructor defaults, render items, records (golden
// bytes written out by hand from the record tables, round trips of every
// class, short buffers), the class-code table and the small queues.
#include "world/ObjectU.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One field of a record layout: where it starts and the bytes it must hold.
struct Field {
  // Label used only in failure messages, so a mismatch names the field rather than a bare offset.
  std::string name;
  // Byte offset from the start of the whole record, class code included; Assemble checks it
  // against the running length so the tables cannot skip or overlap bytes.
  size_t offset;
  // Expected bytes in the record's little-endian order; for example CellX 300 is spelled {0x2C,
  // 0x01} and OffsetX 1.5f is {0x00, 0x00, 0xC0, 0x3F}.
  Bytes bytes;
};

// Builds a fixed 30-byte name field: the text followed by zero padding, so "Bob" gives three
// letters and 27 zeros; every caller here passes text of 30 characters or fewer.
Bytes Text30(std::string_view text) {
  Bytes bytes(30, 0);
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

// The fields must tile the record without gaps; returns their concatenation.
Bytes Assemble(const std::vector<Field>& layout, size_t recordSize) {
  Bytes all;
  for (const Field& field : layout) {
    // A field whose offset differs from the bytes gathered so far means the table itself is wrong,
    // which this reports before any comparison with written output.
    EXPECT_EQ(field.offset, all.size()) << "layout table is out of step at " << field.name;
    all.insert(all.end(), field.bytes.begin(), field.bytes.end());
  }
  // The tiled fields must also cover the record exactly, for example 123 bytes for a player or 86
  // for a bullet.
  EXPECT_EQ(all.size(), recordSize);
  return all;
}

// Compares each field's slice of a written record on its own, so one wrong field is reported by
// name and offset instead of as a whole-buffer mismatch.
void ExpectFields(const Bytes& written, const std::vector<Field>& layout) {
  for (const Field& field : layout) {
    // ASSERT stops this helper before slicing past the end of a short buffer; it returns only from
    // the helper, not from the calling test.
    ASSERT_LE(field.offset + field.bytes.size(), written.size()) << field.name;
    const Bytes actual(written.begin() + static_cast<ptrdiff_t>(field.offset),
                       written.begin() + static_cast<ptrdiff_t>(field.offset + field.bytes.size()));
    EXPECT_EQ(actual, field.bytes) << "field " << field.name << " at offset " << field.offset;
  }
}

Bytes Written(const TObjekt& object) {
  // The buffer is exactly one record long, so a writer that needed more room would fail the check
  // below instead of spilling into spare bytes.
  Bytes buffer(static_cast<size_t>(object.RecordSize));
  int32_t position = 0;
  EXPECT_TRUE(object.WriteRecord(buffer, position));
  // The write must advance the position by the full record size, no more and no less.
  EXPECT_EQ(position, object.RecordSize);
  return buffer;
}

// Reads a golden record the way a map file or message does: after the code,
// except for a player, which reads its own code.
bool ReadGolden(TObjekt& object, const Bytes& record) {
  // Non-player records are read starting after their two-byte class code, which the caller is
  // assumed to have consumed; a player's reader starts at offset 0 and checks the code itself.
  int32_t position = dynamic_cast<TPlayer*>(&object) != nullptr ? 0 : 2;
  const bool ok = object.ReadRecord(record, position);
  // The reader must consume every byte up to the end of the golden record, so a field skipped or
  // read twice shows up here.
  EXPECT_EQ(position, static_cast<int32_t>(record.size()));
  return ok;
}

// ---------------------------------------------------------------- defaults

struct Defaults {
  // One row per class code, compared against a freshly created object of that class; the rows must
  // match the column order in the table comment.
  uint16_t code;
  int32_t recordSize;
  uint16_t texture;
  uint8_t width, height, layer, alpha, srcBlend, destBlend;
  uint16_t mass;
  float damping;
  uint8_t radius;
  bool collides, collectable, ages, replicated;
  // Number of render items the constructor creates: 1 for world objects, 12 for the inventory
  // (code 3), 0 for codes 11 and 12 and 5 for the status bar.
  size_t renderItems;
};

TEST(ObjectDefaults, EveryClassStartsWithItsDefaults) {
  const Defaults table[] = {
      // code size tex  w    h   lay  a   src dst mass  damp  r  coll  collect ages  repl items
      {1, 123, 70, 32, 32, 3, 255, 5, 6, 3000, 0.75f, 8, true, false, false, false, 1},
      {2, 82, 0, 0, 0, 2, 255, 5, 6, 0, 0.0f, 0, false, true, false, true, 1},
      {3, 0, 0, 255, 179, 0, 255, 5, 6, 0, 0.0f, 0, false, false, false, false, 12},
      {4, 82, 0, 0, 0, 2, 255, 5, 6, 0, 0.0f, 0, false, true, false, true, 1},
      {5, 86, 90, 8, 8, 2, 255, 5, 6, 100, 0.999f, 1, true, false, true, true, 1},
      {6, 137, 91, 32, 32, 1, 255, 5, 6, 100, 0.0f, 0, false, false, false, true, 1},
      {7, 89, 92, 8, 8, 2, 255, 5, 6, 100, 0.999f, 0, false, false, true, false, 1},
      {8, 94, 92, 8, 8, 2, 255, 5, 6, 100, 0.999f, 0, false, false, true, false, 1},
      {9, 84, 0, 0, 0, 2, 255, 5, 6, 0, 0.0f, 0, false, false, false, true, 1},
      {10, 95, 0, 0, 0, 4, 255, 5, 6, 890, 0.95f, 0, false, false, false, true, 1},
      {11, 53, 0, 0, 0, 0, 255, 5, 6, 0, 0.0f, 0, false, false, false, false, 0},
      {12, 53, 0, 64, 16, 0, 255, 5, 6, 0, 0.0f, 0, false, false, false, false, 0},
      {13, 53, 0, 105, 41, 0, 255, 5, 6, 0, 0.0f, 0, false, false, false, false, 5},
  };
  // SCOPED_TRACE adds the class code to every failure inside the loop, since the same checks run
  // for all 13 rows.
  for (const Defaults& d : table) {
    SCOPED_TRACE("class code " + std::to_string(d.code));
    const TObjektClass* cls = ClassForCode(d.code);
    ASSERT_NE(cls, nullptr);
    // Create comes from the class table, so this also checks that each code is wired to a
    // constructor with the right defaults.
    const auto object = cls->Create();
    EXPECT_EQ(object->ClassCode, d.code);
    EXPECT_EQ(object->RecordSize, d.recordSize);
    EXPECT_EQ(object->Texture, d.texture);
    // At construction BaseTexture equals Texture for every class; animation later moves Texture
    // away from BaseTexture.
    EXPECT_EQ(object->BaseTexture, d.texture);
    EXPECT_EQ(object->Width, d.width);
    EXPECT_EQ(object->Height, d.height);
    EXPECT_EQ(object->Layer, d.layer);
    EXPECT_EQ(object->Alpha, d.alpha);
    EXPECT_EQ(object->SrcBlend, d.srcBlend);
    EXPECT_EQ(object->DestBlend, d.destBlend);
    EXPECT_EQ(object->Mass, d.mass);
    EXPECT_EQ(object->Damping, d.damping);
    EXPECT_EQ(object->Radius, d.radius);
    EXPECT_EQ(object->Collides, d.collides);
    EXPECT_EQ(object->Collectable, d.collectable);
    EXPECT_EQ(object->Ages, d.ages);
    EXPECT_EQ(object->Replicated, d.replicated);
    EXPECT_EQ(object->RenderItems.size(), d.renderItems);
    // A new object has no ID and is in no moving list; the map assigns an ID and list membership
    // later.
    EXPECT_EQ(object->ID, 0);
    EXPECT_EQ(object->SpareByte, 0);
    EXPECT_FALSE(object->WantsToMove);
    EXPECT_FALSE(object->InMovingList);
    // A world object's first item mirrors its appearance.
    if (d.code != 3 && d.code < 11) {
      const TRenderItem& own = object->RenderItems.front();
      EXPECT_EQ(own.Kind, kRenderSprite);
      // The colour carries the object's alpha, 255 by default; the UpdateRenderItem test shows
      // Alpha 128 giving Colour 128.
      EXPECT_EQ(own.Colour, 255u);
      EXPECT_EQ(own.Texture, d.texture);
      EXPECT_EQ(own.Width, d.width);
      EXPECT_EQ(own.Height, d.height);
      EXPECT_EQ(own.Scale, 1.0f);
      EXPECT_EQ(own.OffsetX, 0.0f);
      EXPECT_EQ(own.SrcBlend, 5);
      EXPECT_EQ(own.DestBlend, 6);
    }
  }
}

TEST(ObjectDefaults, ClassSpecificFields) {
  TPlayer player;
  EXPECT_EQ(player.CellX, 30);
  EXPECT_EQ(player.CellY, 30);
  // All seven attributes start at 8, and health and stamina start full at their maxima of 30.
  EXPECT_EQ(player.Attributes, (std::array<uint8_t, 7>{8, 8, 8, 8, 8, 8, 8}));
  EXPECT_EQ(player.MaxHealth, 30);
  EXPECT_EQ(player.MaxStamina, 30);
  EXPECT_EQ(player.Health, 30);
  EXPECT_EQ(player.Stamina, 30);
  // A player owns an inventory from the start but has no weapon until a record is read into it.
  ASSERT_NE(player.Inventory, nullptr);
  EXPECT_EQ(player.Weapon, nullptr);
  EXPECT_EQ(player.NameText(), "");

  TWeapon weapon;
  // A weapon fires objects of the class registered for code 5, which the class table maps to
  // TBullet.
  EXPECT_EQ(weapon.BulletClass, ClassForCode(5));
  EXPECT_EQ(weapon.Owner, nullptr);
  EXPECT_EQ(weapon.RefireDelay, 0);

  TBullet bullet;
  EXPECT_EQ(bullet.VelocityY, 8.0f);
  EXPECT_EQ(bullet.Lifetime, 100);
  // The bullet's owner is held through a reference wrapper whose Get gives null when nothing is
  // set.
  EXPECT_EQ(bullet.Owner.Get(), nullptr);

  TParticleSource source;
  EXPECT_EQ(source.BurstCount, 1);
  EXPECT_EQ(source.Interval, 1);
  EXPECT_EQ(source.ParticleTexture, 92);
  EXPECT_EQ(source.ParticleLife, 100);
  EXPECT_EQ(source.ParticleAlpha, 64);
  EXPECT_EQ(source.ParticleDestBlend, 2);
  EXPECT_EQ(source.ParticleDamping, 0.999f);
  EXPECT_EQ(source.SpeedScale, 1.0f);

  TParticle particle;
  EXPECT_EQ(particle.Lifetime, 100);
  EXPECT_EQ(particle.MaxAlpha, 255);
  TLightParticle light;
  EXPECT_EQ(light.GlowRadius, 4);
  EXPECT_EQ(light.MaxAlpha, 255);

  TBaseCar car;
  EXPECT_TRUE(car.Drivable);
  EXPECT_FALSE(car.Occupied);
  EXPECT_EQ(car.EnginePower, 50);
  EXPECT_EQ(car.MaxSpeed, 18);
  EXPECT_EQ(car.SteerRate, 15);
  EXPECT_EQ(car.SteerLimit, 64);
  EXPECT_EQ(car.PedalRate, 30);
  EXPECT_EQ(car.BrakePower, 30);
  EXPECT_EQ(car.Steer, 128);
}

// Checks the fixed layout the status bar and inventory constructors build, item by item, against
// hand-written tables.
TEST(ObjectDefaults, WidgetRenderItemsFollowTheirTables) {
  TStatusBar bar;
  struct Item {
    uint8_t kind;
    uint16_t texture;
    uint32_t colour;
    float x, y, w, h;
    const char* text;
  };
  // Each row is kind, texture, colour, offset x and y, width, height and text; the two rows with
  // letters carry zero size.
  const Item barItems[] = {
      {0, 86, 0xFFCCCCCC, 64, 32, 128, 64, ""}, {2, 0, 0x70000000, 7, 19, 0, 0, "E"},
      {2, 0, 0x70000000, 7, 7, 0, 0, "H"},      {1, 2, 0x500000C0, 18, 22, 80, 8, ""},
      {1, 2, 0x50C00000, 18, 10, 80, 8, ""},
  };
  ASSERT_EQ(bar.RenderItems.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("status bar item " + std::to_string(i + 1));
    const TRenderItem& item = bar.RenderItems[i];
    EXPECT_EQ(item.Kind, barItems[i].kind);
    EXPECT_EQ(item.Texture, barItems[i].texture);
    EXPECT_EQ(item.Colour, barItems[i].colour);
    EXPECT_EQ(item.OffsetX, barItems[i].x);
    EXPECT_EQ(item.OffsetY, barItems[i].y);
    // Width and height are compared only for non-text items; text items are not held to the
    // table's zero sizes.
    if (item.Kind != kRenderText) {
      EXPECT_EQ(item.Width, barItems[i].w);
      EXPECT_EQ(item.Height, barItems[i].h);
    }
    EXPECT_EQ(item.Text, barItems[i].text);
    EXPECT_EQ(item.Scale, 1.0f);
    EXPECT_EQ(item.Rotation, 0.0f);
  }

  TInventory inventory;
  // Expected texture of each of the 12 inventory items in order; all are sprites with an all-ones
  // colour.
  const uint16_t textures[] = {85, 12, 13, 10, 11, 42, 42, 39, 43, 30, 32, 31};
  ASSERT_EQ(inventory.RenderItems.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(inventory.RenderItems[i].Texture, textures[i]) << "inventory item " << i + 1;
    EXPECT_EQ(inventory.RenderItems[i].Colour, 0xFFFFFFFFu);
    EXPECT_EQ(inventory.RenderItems[i].Kind, kRenderSprite);
  }
  // Spot checks of geometry: the first item is 512 wide and offset by 256, the last sits at (33,
  // 35).
  EXPECT_EQ(inventory.RenderItems[0].Width, 512.0f);
  EXPECT_EQ(inventory.RenderItems[0].OffsetX, 256.0f);
  EXPECT_EQ(inventory.RenderItems[11].OffsetX, 33.0f);
  EXPECT_EQ(inventory.RenderItems[11].OffsetY, 35.0f);
  // The inventory starts with no slots filled even though its render items already exist.
  EXPECT_TRUE(inventory.Slots.empty());
}

TEST(RenderItems, UpdateRenderItemCopiesAppearanceIntoTheFirstItem) {
  TItem item;
  // A second item is added so the test can show that UpdateRenderItem changes only the first one.
  item.RenderItems.push_back(TRenderItem{});
  item.Width = 40;
  item.Height = 20;
  item.SrcBlend = 2;
  item.DestBlend = 2;
  item.Alpha = 128;
  item.Texture = 333;
  item.UpdateRenderItem();
  const TRenderItem& own = item.RenderItems[0];
  EXPECT_EQ(own.Width, 40.0f);
  EXPECT_EQ(own.Height, 20.0f);
  EXPECT_EQ(own.SrcBlend, 2);
  EXPECT_EQ(own.DestBlend, 2);
  // Alpha 128 is copied into the first item's colour as 128, matching the defaults test where
  // alpha 255 gives colour 255.
  EXPECT_EQ(own.Colour, 128u);
  EXPECT_EQ(own.Texture, 333);
  EXPECT_EQ(item.RenderItems[1].Texture, 0) << "only the first item follows the object";

  TRenderItem filled;
  // Argument order, as traced by the checks below: colour, texture, rotation, offset x, offset y,
  // width, height, scale, source blend, destination blend, text, kind.
  SetRenderItem(filled, 0x11223344, 7, 45, 1, 2, 3, 4, 0.5f, 5, 6, "hi", kRenderText);
  EXPECT_EQ(filled.Colour, 0x11223344u);
  EXPECT_EQ(filled.Texture, 7);
  EXPECT_EQ(filled.Rotation, 45.0f);
  EXPECT_EQ(filled.OffsetX, 1.0f);
  EXPECT_EQ(filled.OffsetY, 2.0f);
  EXPECT_EQ(filled.Width, 3.0f);
  EXPECT_EQ(filled.Height, 4.0f);
  EXPECT_EQ(filled.Scale, 0.5f);
  EXPECT_EQ(filled.SrcBlend, 5);
  EXPECT_EQ(filled.DestBlend, 6);
  EXPECT_EQ(filled.Text, "hi");
  EXPECT_EQ(filled.Kind, kRenderText);
}

// ------------------------------------------------------------- golden records

std::vector<Field> PlayerLayout(const Bytes& password) {
  // Full 123-byte player record starting with its own class code; unlike other classes it has no
  // velocity or spin, so Angle sits at 54 where a bullet keeps VelocityX.
  return {
      {"ClassCode", 0, {0x01, 0x00}},
      {"Name", 2, Text30("Bob")},
      {"Texture", 32, {0x4B, 0x00}},
      {"BaseTexture", 34, {0x46, 0x00}},
      {"Alpha", 36, {0xC8}},
      {"SrcBlend", 37, {0x05}},
      {"DestBlend", 38, {0x06}},
      {"Width", 39, {0x20}},
      {"Height", 40, {0x21}},
      {"CellX", 41, {0x2C, 0x01}},
      {"CellY", 43, {0x0B, 0x00}},
      {"Layer", 45, {0x03}},
      {"OffsetX", 46, {0x00, 0x00, 0xC0, 0x3F}},
      {"OffsetY", 50, {0x00, 0x00, 0x00, 0xC0}},
      {"Angle", 54, {0x00, 0x00, 0xB4, 0x42}},
      {"Mass", 58, {0xB8, 0x0B}},
      {"Collectable", 60, {0x00}},
      {"Ages", 61, {0xFF}},
      {"Damping", 62, {0x00, 0x00, 0x40, 0x3F}},
      {"Radius", 66, {0x08}},
      {"AuxByte", 67, {0x07}},
      {"Collides", 68, {0xFF}},
      {"SpareByte", 69, {0x00}},
      {"Password", 70, password},
      {"Deaths", 100, {0x04, 0x03, 0x02, 0x01}},
      {"Kills", 104, {0x05, 0x00, 0x00, 0x00}},
      {"Tally", 108, {0x00, 0x00, 0x01, 0x00}},
      {"Attributes", 112, {1, 2, 3, 4, 5, 6, 7}},
      {"MaxHealth", 119, {0x28}},
      {"MaxStamina", 120, {0x32}},
      {"Health", 121, {0x27}},
      {"Stamina", 122, {0x0C}},
  };
}

// Gives every stored player field a distinct value so a swapped or shifted field changes the
// written bytes.
void FillGoldenPlayer(TPlayer& player) {
  player.SetName("Bob");
  player.Texture = 75;
  player.BaseTexture = 70;
  player.Alpha = 200;
  player.Width = 32;
  player.Height = 33;
  player.CellX = 300;
  player.CellY = 11;
  player.Layer = 3;
  player.OffsetX = 1.5f;
  player.OffsetY = -2.0f;
  // Velocity and spin are set only to prove they are left out: the layout has no slot for them.
  player.VelocityX = 5.0f;  // not part of a player record
  player.Spin = 2.0f;
  player.Angle = 90.0f;
  player.Mass = 3000;
  player.Collectable = false;
  player.Ages = true;
  player.Damping = 0.75f;
  player.Radius = 8;
  player.AuxByte = 7;
  player.Collides = true;
  const char secret[] = "secret";
  // Copies six letters without a terminator; the file-record test expects the rest of the 30-byte
  // field to be zero.
  std::memcpy(player.Password.data(), secret, 6);
  // Chosen so each byte differs: written little-endian it becomes 04 03 02 01 at offset 100.
  player.Deaths = 0x01020304;
  player.Kills = 5;
  // 0x10000 checks the third byte is used: it is written as 00 00 01 00.
  player.Tally = 0x10000;
  player.Attributes = {1, 2, 3, 4, 5, 6, 7};
  player.MaxHealth = 40;
  player.MaxStamina = 50;
  player.Health = 39;
  player.Stamina = 12;
}

TEST(GoldenRecords, PlayerRecordForPeersCarriesNoPassword) {
  TPlayer player;
  FillGoldenPlayer(player);
  // The record for peers carries 30 zero bytes where the password would be, even though the player
  // holds one.
  const auto layout = PlayerLayout(Bytes(30, 0));
  // Golden bytes for reading are built from the same table that checked the writer, so writer and
  // reader are held to one layout.
  const Bytes golden = Assemble(layout, 123);
  ExpectFields(Written(player), layout);

  TPlayer read;
  // Preset to a value the record cannot carry; it must survive the read unchanged.
  read.VelocityX = -1.0f;
  ASSERT_TRUE(ReadGolden(read, golden));
  EXPECT_EQ(read.NameText(), "Bob");
  EXPECT_EQ(read.Texture, 75);
  EXPECT_EQ(read.BaseTexture, 70);
  EXPECT_EQ(read.Alpha, 200);
  EXPECT_EQ(read.Height, 33);
  EXPECT_EQ(read.CellX, 300);
  EXPECT_EQ(read.CellY, 11);
  EXPECT_EQ(read.OffsetX, 1.5f);
  EXPECT_EQ(read.OffsetY, -2.0f);
  EXPECT_EQ(read.Angle, 90.0f);
  // Texture, alpha, position and the tallies come back as written, while velocity keeps its preset
  // value.
  EXPECT_EQ(read.VelocityX, -1.0f) << "velocity is not in a player record";
  EXPECT_TRUE(read.Ages);
  EXPECT_EQ(read.AuxByte, 7);
  EXPECT_EQ(read.Deaths, 0x01020304u);
  EXPECT_EQ(read.Kills, 5u);
  EXPECT_EQ(read.Tally, 0x10000u);
  EXPECT_EQ(read.Attributes, (std::array<uint8_t, 7>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(read.MaxHealth, 40);
  EXPECT_EQ(read.MaxStamina, 50);
  EXPECT_EQ(read.Health, 39);
  EXPECT_EQ(read.Stamina, 12);
}

// WriteFileRecord differs from WriteRecord only in filling the password field, here "secret"
// padded with zeros.
TEST(GoldenRecords, PlayerFileRecordKeepsThePassword) {
  TPlayer player;
  FillGoldenPlayer(player);
  const auto layout = PlayerLayout(Text30("secret"));
  const Bytes golden = Assemble(layout, 123);
  Bytes written(123);
  int32_t position = 0;
  ASSERT_TRUE(player.WriteFileRecord(written, position));
  EXPECT_EQ(position, 123);
  ExpectFields(written, layout);

  TPlayer read;
  ASSERT_TRUE(ReadGolden(read, golden));
  // Seven bytes are compared so the zero after "secret" is checked too.
  EXPECT_EQ(std::memcmp(read.Password.data(), "secret", 7), 0);
}

// Reading a record equips the player with a fresh weapon owned by it, whose fixed name, textures,
// size, refire delay and bullet class are checked here.
TEST(GoldenRecords, ReadingAPlayerGivesItANewStandardWeapon) {
  TPlayer player;
  FillGoldenPlayer(player);
  const Bytes record = Written(player);
  TPlayer read;
  ASSERT_TRUE(ReadGolden(read, record));
  ASSERT_NE(read.Weapon, nullptr);
  const TWeapon* first = read.Weapon.get();
  EXPECT_EQ(first->Owner, &read);
  EXPECT_EQ(first->NameText(), "Browning High Power");
  EXPECT_EQ(first->Texture, 13);
  EXPECT_EQ(first->BaseTexture, 13);
  EXPECT_EQ(first->Width, 64);
  EXPECT_EQ(first->Height, 64);
  EXPECT_EQ(first->RefireDelay, 20);
  EXPECT_EQ(first->LastShot, 0u);
  EXPECT_EQ(first->BulletClass, ClassForCode(5));
  read.Weapon->LastShot = 99;
  // Reading again replaces the weapon: a LastShot of 99 set on the old one is gone, back to 0.
  ASSERT_TRUE(ReadGolden(read, record));
  EXPECT_EQ(read.Weapon->LastShot, 0u) << "every read replaces the weapon";
}

TEST(GoldenRecords, PlayerRecordWithAnotherClassCodeIsRefused) {
  TPlayer player;
  FillGoldenPlayer(player);
  Bytes record = Written(player);
  // Changes the class code from 1 to 5, which the player's own reader must reject.
  record[0] = 5;
  TPlayer read;
  int32_t position = 0;
  EXPECT_FALSE(read.ReadRecord(record, position));
  // A refused record leaves the position at 0 and the player untouched: class code still 1, name
  // empty and no weapon created.
  EXPECT_EQ(position, 0);
  EXPECT_EQ(read.ClassCode, 1);
  EXPECT_EQ(read.NameText(), "");
  EXPECT_EQ(read.Weapon, nullptr);
}

// The first 41 bytes shared by every non-player record: code, 30-byte name, two textures, alpha,
// the two blend bytes fixed at 5 and 6, width and height.
std::vector<Field> ItemHead(Bytes code, Bytes name, Bytes texture, Bytes baseTexture, Bytes alpha,
                            Bytes width, Bytes height) {
  return {{"ClassCode", 0, code},           {"Name", 2, name},    {"Texture", 32, texture},
          {"BaseTexture", 34, baseTexture}, {"Alpha", 36, alpha}, {"SrcBlend", 37, {0x05}},
          {"DestBlend", 38, {0x06}},        {"Width", 39, width}, {"Height", 40, height}};
}

// An 86-byte bullet record; the class defaults fill what the test does not set, such as VelocityY
// 8.0f, Mass 100 (0x64) and Ages and Collides as 0xFF.
TEST(GoldenRecords, BulletRecord) {
  std::vector<Field> layout =
      ItemHead({0x05, 0x00}, Text30(""), {0x5A, 0x00}, {0x5A, 0x00}, {0xFF}, {0x08}, {0x08});
  const std::vector<Field> body = {
      {"CellX", 41, {0x07, 0x00}},
      {"CellY", 43, {0x02, 0x01}},
      {"Layer", 45, {0x02}},
      {"OffsetX", 46, {0x00, 0x00, 0x00, 0x3F}},
      {"OffsetY", 50, {0x00, 0x00, 0x00, 0xC0}},
      {"VelocityX", 54, {0x00, 0x00, 0x40, 0x40}},
      {"VelocityY", 58, {0x00, 0x00, 0x00, 0x41}},
      {"Spin", 62, {0x00, 0x00, 0x80, 0x3E}},
      {"Angle", 66, {0x00, 0x00, 0xC8, 0x42}},
      {"Mass", 70, {0x64, 0x00}},
      {"Collectable", 72, {0x00}},
      {"Ages", 73, {0xFF}},
      {"Damping", 74, {0x00, 0x00, 0x00, 0x3F}},
      {"Radius", 78, {0x01}},
      {"AuxByte", 79, {0x22}},
      {"Collides", 80, {0xFF}},
      {"SpareByte", 81, {0x00}},
      {"Lifetime", 82, {0x32, 0x00}},
      {"Elapsed", 84, {0x02, 0x01}},
  };
  // Head and body are joined and then checked for gapless tiling up to 86 bytes.
  layout.insert(layout.end(), body.begin(), body.end());
  const Bytes golden = Assemble(layout, 86);

  TBullet bullet;
  bullet.CellX = 7;
  bullet.CellY = 0x0102;
  bullet.OffsetX = 0.5f;
  bullet.OffsetY = -2.0f;
  bullet.VelocityX = 3.0f;
  bullet.Spin = 0.25f;
  bullet.Angle = 100.0f;
  bullet.Damping = 0.5f;
  bullet.AuxByte = 0x22;
  bullet.Lifetime = 50;
  // 0x0102 is written as 02 01 at offset 84, confirming the last field's byte order.
  bullet.Elapsed = 0x0102;
  ExpectFields(Written(bullet), layout);

  TBullet read;
  ASSERT_TRUE(ReadGolden(read, golden));
  EXPECT_EQ(read.CellY, 0x0102);
  EXPECT_EQ(read.VelocityX, 3.0f);
  // VelocityY was never set on the writer; its default 8.0f went through the record and back.
  EXPECT_EQ(read.VelocityY, 8.0f);
  EXPECT_EQ(read.Spin, 0.25f);
  EXPECT_EQ(read.Angle, 100.0f);
  EXPECT_EQ(read.Damping, 0.5f);
  EXPECT_EQ(read.AuxByte, 0x22);
  EXPECT_EQ(read.Lifetime, 50);
  EXPECT_EQ(read.Elapsed, 0x0102);
}

// A 137-byte particle source record: the shared item body followed by the light and
// particle-emitter settings.
TEST(GoldenRecords, ParticleSourceRecord) {
  std::vector<Field> layout =
      ItemHead({0x06, 0x00}, Text30("Smoke"), {0x5B, 0x00}, {0x5B, 0x00}, {0xFF}, {0x20}, {0x20});
  // Four zero bytes, used for the float fields this test leaves at zero.
  const Bytes zero4 = {0, 0, 0, 0};
  const std::vector<Field> body = {
      {"CellX", 41, {0x0C, 0x00}},
      {"CellY", 43, {0x0D, 0x00}},
      {"Layer", 45, {0x01}},
      {"OffsetX", 46, zero4},
      {"OffsetY", 50, {0x00, 0x00, 0x00, 0x3F}},
      {"VelocityX", 54, zero4},
      {"VelocityY", 58, zero4},
      {"Spin", 62, zero4},
      {"Angle", 66, zero4},
      {"Mass", 70, {0x64, 0x00}},
      {"Collectable", 72, {0x00}},
      {"Ages", 73, {0x00}},
      {"Damping", 74, zero4},
      {"Radius", 78, {0x00}},
      {"AuxByte", 79, {0x00}},
      {"Collides", 80, {0x00}},
      {"SpareByte", 81, {0x00}},
      {"LightColour", 82, {0x20, 0x40, 0x80, 0xFF}},
      {"LightRadius", 86, {0x03}},
      {"BurstCount", 87, {0x05, 0x00}},
      {"Interval", 89, {0x19, 0x00}},
      {"ParticleTexture", 91, {0xB8, 0x01}},
      {"ParticleWidth", 93, {0x10}},
      {"ParticleHeight", 94, {0x11}},
      {"ParticleLayer", 95, {0x02}},
      {"BaseVelocityX", 96, {0x00, 0x00, 0x00, 0x3F}},
      {"BaseVelocityY", 100, {0x00, 0x00, 0x00, 0xC0}},
      {"RandomVelocityX", 104, {0x00, 0x00, 0x80, 0x3E}},
      {"RandomVelocityY", 108, {0x00, 0x00, 0xC0, 0x3F}},
      {"BaseTurn", 112, {0x00, 0x00, 0x40, 0x40}},
      {"RandomTurn", 116, {0x00, 0x00, 0x00, 0x41}},
      {"ParticleDamping", 120, {0x00, 0x00, 0x40, 0x3F}},
      {"ParticleLife", 124, {0x64, 0x00}},
      {"ParticleLifeRandom", 126, {0x2C, 0x01}},
      {"ParticleAnimLoop", 128, {0xFF}},
      {"ParticleAnimDivider", 129, {0x04}},
      {"ParticleAlpha", 130, {0x40}},
      {"ParticleSrcBlend", 131, {0x05}},
      {"ParticleDestBlend", 132, {0x02}},
      {"SpeedScale", 133, {0x00, 0x00, 0xC0, 0x3F}},
  };
  layout.insert(layout.end(), body.begin(), body.end());
  const Bytes golden = Assemble(layout, 137);

  TParticleSource source;
  source.SetName("Smoke");
  source.CellX = 12;
  source.CellY = 13;
  source.OffsetY = 0.5f;
  // Colour 0xFF804020 is written low byte first, as 20 40 80 FF at offset 82.
  source.LightColour = 0xFF804020;
  source.LightRadius = 3;
  source.BurstCount = 5;
  source.Interval = 25;
  // 440 is written as B8 01, showing ParticleTexture is a two-byte field.
  source.ParticleTexture = 440;
  source.ParticleWidth = 16;
  source.ParticleHeight = 17;
  source.BaseVelocityX = 0.5f;
  source.BaseVelocityY = -2.0f;
  source.RandomVelocityX = 0.25f;
  source.RandomVelocityY = 1.5f;
  source.BaseTurn = 3.0f;
  source.RandomTurn = 8.0f;
  source.ParticleDamping = 0.75f;
  source.ParticleLifeRandom = 300;
  source.ParticleAnimLoop = true;
  source.ParticleAnimDivider = 4;
  source.SpeedScale = 1.5f;
  // Lifetime and Flicker are set only to show they have no place in the record; the reader below
  // leaves them at 0.
  source.Lifetime = 999;  // not stored
  source.Flicker = 150;   // not stored
  ExpectFields(Written(source), layout);

  TParticleSource read;
  ASSERT_TRUE(ReadGolden(read, golden));
  EXPECT_EQ(read.NameText(), "Smoke");
  EXPECT_EQ(read.LightColour, 0xFF804020u);
  EXPECT_EQ(read.ParticleTexture, 440);
  EXPECT_EQ(read.RandomVelocityY, 1.5f);
  EXPECT_EQ(read.ParticleLifeRandom, 300);
  EXPECT_TRUE(read.ParticleAnimLoop);
  EXPECT_EQ(read.SpeedScale, 1.5f);
  EXPECT_EQ(read.Lifetime, 0);
  EXPECT_EQ(read.Flicker, 0);
}

// A 95-byte car record: the shared item body, then the controllable flags at 82 and 83, then the
// car's own settings up to MaxSpeed at 94.
TEST(GoldenRecords, CarRecord) {
  std::vector<Field> layout =
      ItemHead({0x0A, 0x00}, Text30("Car"), {0xC8, 0x00}, {0xC8, 0x00}, {0xFF}, {0x28}, {0x14});
  const std::vector<Field> body = {
      {"CellX", 41, {0x14, 0x00}},
      {"CellY", 43, {0x15, 0x00}},
      {"Layer", 45, {0x04}},
      {"OffsetX", 46, {0x00, 0x00, 0xC0, 0x3F}},
      {"OffsetY", 50, {0x00, 0x00, 0x00, 0x3F}},
      {"VelocityX", 54, {0x00, 0x00, 0x00, 0xC0}},
      {"VelocityY", 58, {0x00, 0x00, 0x40, 0x40}},
      {"Spin", 62, {0x00, 0x00, 0x80, 0x3E}},
      {"Angle", 66, {0x00, 0x00, 0x34, 0x43}},
      {"Mass", 70, {0x7A, 0x03}},
      {"Collectable", 72, {0x00}},
      {"Ages", 73, {0x00}},
      {"Damping", 74, {0x00, 0x00, 0x40, 0x3F}},
      {"Radius", 78, {0x00}},
      {"AuxByte", 79, {0x00}},
      {"Collides", 80, {0x00}},
      {"SpareByte", 81, {0x00}},
      {"Drivable", 82, {0xFF}},
      {"Occupied", 83, {0x00}},
      {"EnginePower", 84, {0x32, 0x00}},
      {"SteerRate", 86, {0x0F}},
      {"SteerLimit", 87, {0x40}},
      {"PedalRate", 88, {0x1E}},
      {"BrakePower", 89, {0x1F}},
      {"Steer", 90, {0x8F}},
      {"Throttle", 91, {0x64}},
      {"Brake", 92, {0x07}},
      {"Handbrake", 93, {0xFF}},
      {"MaxSpeed", 94, {0x12}},
  };
  layout.insert(layout.end(), body.begin(), body.end());
  const Bytes golden = Assemble(layout, 95);

  TBaseCar car;
  car.SetName("Car");
  // Both textures are set to 200, written as C8 00 in each of the two texture fields.
  car.Texture = car.BaseTexture = 200;
  car.Width = 40;
  car.Height = 20;
  car.CellX = 20;
  car.CellY = 21;
  car.OffsetX = 1.5f;
  car.OffsetY = 0.5f;
  car.VelocityX = -2.0f;
  car.VelocityY = 3.0f;
  car.Spin = 0.25f;
  car.Angle = 180.0f;
  car.Damping = 0.75f;
  // Only BrakePower, Steer, Throttle, Brake and Handbrake are changed from their defaults;
  // EnginePower 50, SteerRate 15 and the other settings are written from the constructor.
  car.BrakePower = 31;
  car.Steer = 143;
  car.Throttle = 100;
  car.Brake = 7;
  car.Handbrake = true;
  ExpectFields(Written(car), layout);

  TBaseCar read;
  ASSERT_TRUE(ReadGolden(read, golden));
  EXPECT_EQ(read.Angle, 180.0f);
  EXPECT_EQ(read.BrakePower, 31);
  EXPECT_EQ(read.Steer, 143);
  EXPECT_EQ(read.Throttle, 100);
  EXPECT_EQ(read.Brake, 7);
  EXPECT_TRUE(read.Handbrake);
  // MaxSpeed was never set on the writer; its default 18 (0x12) comes back through the last byte.
  EXPECT_EQ(read.MaxSpeed, 18);
  EXPECT_TRUE(read.Drivable);
}

// A byte of 1 in a Boolean field reads as false while 255 reads as true; the writer itself emits
// 0xFF for true.
TEST(GoldenRecords, BooleanByteOneReadsAsFalse) {
  TBullet bullet;
  Bytes record = Written(bullet);
  record[80] = 1;    // Collides
  record[73] = 255;  // Ages
  TBullet read;
  ASSERT_TRUE(ReadGolden(read, record));
  EXPECT_FALSE(read.Collides);
  EXPECT_TRUE(read.Ages);
}

TEST(GoldenRecords, ThirtyCharacterNameHasNoTerminator) {
  TItem item;
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  ASSERT_EQ(full.size(), 30u);
  // SetName keeps only the first 30 characters of the 38 given.
  item.SetName(full + "overflow");
  const Bytes record = Written(item);
  EXPECT_EQ(Bytes(record.begin() + 2, record.begin() + 32), Bytes(full.begin(), full.end()));
  // With a full name there is no room for a zero after it: byte 32 is the low byte of Texture, 0
  // for a default item.
  EXPECT_EQ(record[32], 0) << "Texture follows the name directly";
  TItem read;
  ASSERT_TRUE(ReadGolden(read, record));
  EXPECT_EQ(read.NameText(), full);
}

// The item body every map class shares (offsets 41..81), with the values
// the fixtures below give it.
std::vector<Field> GoldenItemBody(Bytes layer, Bytes mass, Bytes collectable, Bytes ages,
                                  Bytes damping) {
  // The 41-byte body shared by item, weapon, particle, light particle and controllable records;
  // the five parameters are the fields whose values follow each class's defaults.
  return {
      {"CellX", 41, {0x03, 0x00}},
      {"CellY", 43, {0x04, 0x01}},
      {"Layer", 45, layer},
      {"OffsetX", 46, {0x00, 0x00, 0x20, 0xC1}},
      {"OffsetY", 50, {0x00, 0x00, 0x70, 0x41}},
      {"VelocityX", 54, {0x00, 0x00, 0x80, 0x3F}},
      {"VelocityY", 58, {0x00, 0x00, 0x00, 0xBF}},
      {"Spin", 62, {0x00, 0x00, 0x40, 0x40}},
      {"Angle", 66, {0x00, 0x00, 0x87, 0x43}},
      {"Mass", 70, mass},
      {"Collectable", 72, collectable},
      {"Ages", 73, ages},
      {"Damping", 74, damping},
      {"Radius", 78, {0x02}},
      {"AuxByte", 79, {0x09}},
      {"Collides", 80, {0xFF}},
      {"SpareByte", 81, {0x00}},
  };
}

// Sets the same body values for every class; layer, mass, collectable, ages and damping are left
// at each class's defaults, so each caller passes those bytes to GoldenItemBody.
void FillGoldenItemBody(TObjekt& o) {
  o.CellX = 3;
  o.CellY = 0x0104;
  o.OffsetX = -10.0f;
  o.OffsetY = 15.0f;
  o.VelocityX = 1.0f;
  o.VelocityY = -0.5f;
  o.Spin = 3.0f;
  o.Angle = 270.0f;
  o.Radius = 2;
  o.AuxByte = 9;
  o.Collides = true;
}

// Takes the head by value so the caller's table is not changed, then appends the rest in order.
std::vector<Field> Joined(std::vector<Field> head, const std::vector<Field>& rest) {
  head.insert(head.end(), rest.begin(), rest.end());
  return head;
}

// Writes the object, compares with the layout, reads the golden bytes into a
// fresh object of the class and writes that again: the same bytes.
void ExpectGolden(const TObjekt& object, const std::vector<Field>& layout) {
  // The record size comes from the object, so the layout must tile exactly that many bytes.
  const Bytes golden = Assemble(layout, static_cast<size_t>(object.RecordSize));
  ExpectFields(Written(object), layout);
  // The reader is a fresh object from the class table, so values left over in the writer cannot
  // hide a missing read.
  auto read = ClassForCode(object.ClassCode)->Create();
  ASSERT_TRUE(ReadGolden(*read, golden));
  // Writing what was read must reproduce the golden bytes exactly, which shows reader and writer
  // agree on every field.
  EXPECT_EQ(Written(*read), golden);
}

TEST(GoldenRecords, ItemAndWeaponRecords) {
  // Item and weapon records share one 82-byte layout and differ only in the class code byte.
  for (uint16_t code : {kItemCode, kWeaponCode}) {
    SCOPED_TRACE("class code " + std::to_string(code));
    auto item = ClassForCode(code)->Create();
    item->SetName("Lamp");
    item->Texture = 0x0102;
    item->BaseTexture = 0x0100;
    item->Width = 16;
    item->Height = 24;
    FillGoldenItemBody(*item);
    const auto layout =
        Joined(ItemHead({static_cast<uint8_t>(code), 0x00}, Text30("Lamp"), {0x02, 0x01},
                        {0x00, 0x01}, {0xFF}, {0x10}, {0x18}),
               GoldenItemBody({0x02}, {0x00, 0x00}, {0xFF}, {0x00}, {0x00, 0x00, 0x00, 0x00}));
    ExpectGolden(*item, layout);
    auto read = ClassForCode(code)->Create();
    ASSERT_TRUE(ReadGolden(*read, Assemble(layout, 82)));
    EXPECT_EQ(read->NameText(), "Lamp");
    EXPECT_EQ(read->CellY, 0x0104);
    EXPECT_EQ(read->OffsetX, -10.0f);
    EXPECT_EQ(read->VelocityY, -0.5f);
    EXPECT_EQ(read->Angle, 270.0f);
    EXPECT_TRUE(read->Collectable);
    EXPECT_TRUE(read->Collides);
  }
}

// The particle record is 89 bytes and the light particle record extends it with GlowColour and
// GlowRadius up to 94.
TEST(GoldenRecords, ParticleAndLightParticleRecords) {
  const std::vector<Field> particleTail = {
      {"Turn", 82, {0x00, 0x00, 0x40, 0xC0}},
      {"AnimLoop", 86, {0xFF}},
      {"AnimDivider", 87, {0x03}},
      {"MaxAlpha", 88, {0x40}},
  };
  const auto head = [](uint8_t code) {
    return Joined(
        ItemHead({code, 0x00}, Text30(""), {0x5C, 0x00}, {0x5C, 0x00}, {0x80}, {0x08}, {0x08}),
        GoldenItemBody({0x02}, {0x64, 0x00}, {0x00}, {0xFF}, {0x77, 0xBE, 0x7F, 0x3F}));
  };
  const auto fill = [](TParticle& p) {
    FillGoldenItemBody(p);
    // Alpha 128 is written as 0x80 in the head, overriding the default 255.
    p.Alpha = 128;
    p.Turn = -3.0f;
    p.AnimLoop = true;
    p.AnimDivider = 3;
    p.MaxAlpha = 64;
    // Not stored: reading the light particle below gives the default lifetime of 100 instead of
    // 500.
    p.Lifetime = 500;  // not stored
  };
  TParticle particle;
  fill(particle);
  ExpectGolden(particle, Joined(head(kParticleCode), particleTail));

  TLightParticle light;
  fill(light);
  light.GlowColour = 0x00C03000;
  light.GlowRadius = 6;
  auto lightLayout = Joined(head(kLightParticleCode), particleTail);
  // GlowColour 0x00C03000 is written low byte first, as 00 30 C0 00.
  lightLayout.push_back({"GlowColour", 89, {0x00, 0x30, 0xC0, 0x00}});
  lightLayout.push_back({"GlowRadius", 93, {0x06}});
  ExpectGolden(light, lightLayout);

  TLightParticle read;
  ASSERT_TRUE(ReadGolden(read, Assemble(lightLayout, 94)));
  EXPECT_EQ(read.Turn, -3.0f);
  EXPECT_TRUE(read.AnimLoop);
  EXPECT_EQ(read.AnimDivider, 3);
  EXPECT_EQ(read.MaxAlpha, 64);
  EXPECT_EQ(read.GlowColour, 0x00C03000u);
  EXPECT_EQ(read.GlowRadius, 6);
  EXPECT_EQ(read.Lifetime, 100) << "the lifetime is not stored";
}

// The controllable record is the 82-byte item body plus one byte each for Drivable and Occupied,
// 84 in all.
TEST(GoldenRecords, ControllableRecord) {
  TControllable controllable;
  FillGoldenItemBody(controllable);
  controllable.Drivable = false;
  controllable.Occupied = true;
  auto layout =
      Joined(ItemHead({0x09, 0x00}, Text30(""), {0x00, 0x00}, {0x00, 0x00}, {0xFF}, {0x00}, {0x00}),
             GoldenItemBody({0x02}, {0x00, 0x00}, {0x00}, {0x00}, {0x00, 0x00, 0x00, 0x00}));
  layout.push_back({"Drivable", 82, {0x00}});
  // Occupied true is written as 0xFF and Drivable false as 0x00.
  layout.push_back({"Occupied", 83, {0xFF}});
  ExpectGolden(controllable, layout);
  TControllable read;
  ASSERT_TRUE(ReadGolden(read, Assemble(layout, 84)));
  EXPECT_FALSE(read.Drivable);
  EXPECT_TRUE(read.Occupied);
}

// Widget records are 53 bytes: the 41-byte head followed by OffsetX, OffsetY and Angle only, with
// no cell, velocity or mass.
TEST(GoldenRecords, WidgetRecords) {
  struct Case {
    uint16_t code;
    uint8_t width, height;
  };
  for (const Case& c : {Case{kInterfaceObjektCode, 0, 0}, Case{kButtonCode, 64, 16},
                        Case{kStatusBarCode, 105, 41}}) {
    SCOPED_TRACE("class code " + std::to_string(c.code));
    auto widget = ClassForCode(c.code)->Create();
    widget->SetName("OK");
    widget->Texture = widget->BaseTexture = 86;
    widget->OffsetX = 640.0f;
    widget->OffsetY = -8.0f;
    widget->Angle = 45.0f;
    // The cell is not stored for widgets, so the reader below keeps CellX at 0 instead of 9.
    widget->CellX = 9;  // not part of a widget record
    auto layout = ItemHead({static_cast<uint8_t>(c.code), 0x00}, Text30("OK"), {0x56, 0x00},
                           {0x56, 0x00}, {0xFF}, {c.width}, {c.height});
    // OffsetX 640.0f occupies 41..44 as 00 00 20 44, directly after the height byte.
    layout.push_back({"OffsetX", 41, {0x00, 0x00, 0x20, 0x44}});
    layout.push_back({"OffsetY", 45, {0x00, 0x00, 0x00, 0xC1}});
    layout.push_back({"Angle", 49, {0x00, 0x00, 0x34, 0x42}});
    ExpectGolden(*widget, layout);
    auto read = ClassForCode(c.code)->Create();
    ASSERT_TRUE(ReadGolden(*read, Assemble(layout, 53)));
    EXPECT_EQ(read->OffsetX, 640.0f);
    EXPECT_EQ(read->OffsetY, -8.0f);
    EXPECT_EQ(read->Angle, 45.0f);
    EXPECT_EQ(read->CellX, 0);
  }
}

// ------------------------------------------------------------- round trips

// Fills a record body with varied bytes, Booleans and all.
Bytes Noise(size_t size, uint32_t seed) {
  // Fills bytes from a linear congruential sequence, keeping the top byte of each state; the same
  // seed always gives the same bytes, so a shorter run is a prefix of a longer one.
  Bytes bytes(size);
  uint32_t state = seed;
  for (uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

TEST(RecordRoundTrip, EveryClassWritesReadsAndWritesTheSameBytes) {
  for (uint16_t code = 1; code <= 13; ++code) {
    SCOPED_TRACE("class code " + std::to_string(code));
    const TObjektClass* cls = ClassForCode(code);
    ASSERT_NE(cls, nullptr);
    auto source = cls->Create();
    const auto size = static_cast<size_t>(source->RecordSize);
    // Give the source varied field values by reading noise into it.
    Bytes noise = Noise(size, code * 7919u);
    if (size >= 2) {
      // The first two bytes become the class code, so the player, which reads from offset 0,
      // accepts its own record; other classes skip these bytes.
      noise[0] = static_cast<uint8_t>(code);
      noise[1] = 0;
    }
    int32_t position = code == 1 ? 0 : 2;
    // The inventory has a zero-size record, so there is nothing to read into it.
    if (size > 0) {
      ASSERT_TRUE(source->ReadRecord(noise, position));
    }

    // Four spare bytes of 0xEE after the record catch a writer that goes past its own size.
    Bytes first(size + 4, 0xEE);
    position = 0;
    ASSERT_TRUE(source->WriteRecord(first, position));
    ASSERT_EQ(position, static_cast<int32_t>(size));
    EXPECT_EQ(first[size], 0xEE) << "wrote past its record";
    first.resize(size);
    if (size >= 2) {
      EXPECT_EQ(first[0], code);
      EXPECT_EQ(first[1], 0);
    }

    auto copy = cls->Create();
    // min keeps a zero-size record from starting its read beyond the end of an empty buffer.
    position = code == 1 ? 0 : std::min<int32_t>(2, static_cast<int32_t>(size));
    ASSERT_TRUE(copy->ReadRecord(first, position));
    EXPECT_EQ(position, static_cast<int32_t>(size));
    // The copy, read from the first writing, must write the same bytes again.
    EXPECT_EQ(Written(*copy), first);
  }
}

TEST(RecordRoundTrip, FloatsSurviveBitForBit) {
  TParticle particle;
  // Bit patterns are compared as raw integers, since a NaN never compares equal to itself as a
  // float.
  const uint32_t patterns[] = {0x7FC00001u, 0x80000000u, 0x00000001u, 0x7F800000u, 0xFF7FFFFFu};
  for (uint32_t pattern : patterns) {
    particle.Turn = std::bit_cast<float>(pattern);
    TParticle copy;
    ASSERT_TRUE(ReadGolden(copy, Written(particle)));
    EXPECT_EQ(std::bit_cast<uint32_t>(copy.Turn), pattern);
  }
}

// A read changes only fields that the record holds; ID, list flags, the replication flag, the
// owner and render items are left as they were.
TEST(RecordRoundTrip, ReadingLeavesFieldsOutsideTheRecordAlone) {
  TBullet shooterless;
  const Bytes record = Written(shooterless);

  TPlayer owner;
  TBullet bullet;
  bullet.ID = 77;
  bullet.InMovingList = true;
  bullet.WantsToMove = true;
  bullet.Replicated = false;
  bullet.Owner = &owner;
  bullet.RenderItems.push_back(TRenderItem{});
  ASSERT_TRUE(ReadGolden(bullet, record));
  EXPECT_EQ(bullet.ID, 77);
  EXPECT_TRUE(bullet.InMovingList);
  EXPECT_TRUE(bullet.WantsToMove);
  EXPECT_FALSE(bullet.Replicated);
  EXPECT_EQ(bullet.Owner.Get(), &owner);
  // The pushed extra item is still there: reading does not rebuild the render items.
  EXPECT_EQ(bullet.RenderItems.size(), 2u);

  TParticle particle;
  particle.Lifetime = 7;
  particle.Elapsed = 3;
  // Lifetime and Elapsed are not part of a particle record, so reading one leaves 7 and 3 in
  // place.
  ASSERT_TRUE(ReadGolden(particle, Written(TParticle())));
  EXPECT_EQ(particle.Lifetime, 7);
  EXPECT_EQ(particle.Elapsed, 3);
}

// The inventory's empty record succeeds on both write and read without moving the position or
// touching any byte.
TEST(RecordRoundTrip, InventoryWritesNothing) {
  TInventory inventory;
  Bytes buffer(4, 0xEE);
  int32_t position = 1;
  EXPECT_TRUE(inventory.WriteRecord(buffer, position));
  EXPECT_EQ(position, 1);
  EXPECT_TRUE(inventory.ReadRecord(buffer, position));
  EXPECT_EQ(position, 1);
  EXPECT_EQ(buffer, Bytes(4, 0xEE));
}

TEST(RecordRoundTrip, ShortBuffersAreRefusedAndNothingChanges) {
  for (uint16_t code = 1; code <= 13; ++code) {
    SCOPED_TRACE("class code " + std::to_string(code));
    const TObjektClass* cls = ClassForCode(code);
    auto object = cls->Create();
    const auto size = static_cast<size_t>(object->RecordSize);
    if (size == 0) continue;
    const Bytes before = Written(*object);

    // One byte short of what the record needs after the starting position.
    const size_t needed = code == 1 ? size : size - 2;
    Bytes noise = Noise(needed - 1, code);
    // The player's buffer carries code 1, so the refusal comes from the missing byte and not from
    // a wrong class code.
    if (code == 1) {
      noise[0] = 1;
      noise[1] = 0;
    }
    int32_t position = 0;
    EXPECT_FALSE(object->ReadRecord(noise, position));
    // A refused read neither advances the position nor changes any field, as the second writing
    // shows.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(Written(*object), before);

    // The same bytes, exactly long enough, are accepted.
    Bytes exact = Noise(needed, code);
    if (code == 1) {
      exact[0] = 1;
      exact[1] = 0;
    }
    position = 0;
    EXPECT_TRUE(object->ReadRecord(exact, position));

    Bytes small(size - 1, 0xEE);
    position = 0;
    EXPECT_FALSE(object->WriteRecord(small, position));
    EXPECT_EQ(position, 0);
    // A refused write leaves the whole buffer as it was, not even partly filled.
    EXPECT_EQ(small, Bytes(size - 1, 0xEE));

    // A position beyond the buffer is refused as well.
    Bytes roomy(size * 2);
    // From size plus one, only size minus one bytes remain in the double-size buffer, one short of
    // a record.
    position = static_cast<int32_t>(size) + 1;
    EXPECT_FALSE(object->WriteRecord(roomy, position));
    // A negative starting position is refused too.
    position = -1;
    EXPECT_FALSE(object->ReadRecord(roomy, position));
  }
}

TEST(RecordRoundTrip, ObjectFileOfABulletAndAnotherObjectReadsBoth) {
  TBullet bullet;
  bullet.Lifetime = 33;
  TParticleSource source;
  source.BurstCount = 9;
  // Two records back to back, 86 plus 137 bytes, with no separator between them.
  Bytes file(bullet.RecordSize + source.RecordSize);
  int32_t position = 0;
  ASSERT_TRUE(bullet.WriteRecord(file, position));
  ASSERT_TRUE(source.WriteRecord(file, position));
  ASSERT_EQ(position, 86 + 137);

  // Read the way the object layer is read: code, class, then the rest.
  std::vector<std::unique_ptr<TObjekt>> loaded;
  position = 0;
  while (position < static_cast<int32_t>(file.size())) {
    uint16_t code = 0;
    // ReadWord takes the two-byte code and advances the position, so the record reader continues
    // after it.
    ASSERT_TRUE(ReadWord(file, position, code));
    const TObjektClass* cls = ClassForCode(code);
    ASSERT_NE(cls, nullptr);
    auto object = cls->Create();
    const int32_t start = position;
    ASSERT_TRUE(object->ReadRecord(file, position));
    // Each record consumes its size minus the code bytes, leaving the position at the next
    // record's code; the loop stops at 223.
    EXPECT_EQ(position - start, object->RecordSize - 2);
    loaded.push_back(std::move(object));
  }
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(dynamic_cast<TBullet&>(*loaded[0]).Lifetime, 33);
  EXPECT_EQ(dynamic_cast<TParticleSource&>(*loaded[1]).BurstCount, 9);
}

// ------------------------------------------------------------- tables and queues

TEST(ClassTable, CodesOneToThirteenMakeTheirClassesAndNothingElse) {
  // Expected class name for codes 1 to 13 in order, indexed by code minus one.
  const char* names[] = {"TPlayer",       "TItem",           "TInventory",       "TWeapon",
                         "TBullet",       "TParticleSource", "TParticle",        "TLightParticle",
                         "TControllable", "TBaseCar",        "TInterfaceObjekt", "TButton",
                         "TStatusBar"};
  for (uint16_t code = 1; code <= 13; ++code) {
    const TObjektClass* cls = ClassForCode(code);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Code, code);
    EXPECT_EQ(cls->Name, names[code - 1]);
    EXPECT_EQ(cls->Create()->ClassCode, code);
  }
  // Code 8 creates an object that is a TLightParticle, and code 10 one that can be used as a
  // TControllable.
  EXPECT_NE(dynamic_cast<TLightParticle*>(ClassForCode(8)->Create().get()), nullptr);
  EXPECT_NE(dynamic_cast<TControllable*>(ClassForCode(10)->Create().get()), nullptr);
  // Zero, the code past the table and the far end of the range all give null rather than a class.
  for (uint16_t code : {uint16_t{0}, uint16_t{14}, uint16_t{255}, uint16_t{65535}}) {
    EXPECT_EQ(ClassForCode(code), nullptr) << code;
  }
}

// A first-in first-out queue of IDs, each with a cost; peeking or dequeuing when empty gives 0.
TEST(ObjektBuffer, FirstInFirstOutWithZeroWhenEmpty) {
  TObjektBuffer queue;
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.PeekID(), 0);
  EXPECT_EQ(queue.PeekCost(), 0u);
  queue.Enqueue(7, 82);
  EXPECT_EQ(queue.PeekID(), 7);
  EXPECT_EQ(queue.PeekCost(), 82u);
  queue.Enqueue(8, 137);
  EXPECT_EQ(queue.Count(), 2);
  EXPECT_EQ(queue.Dequeue(), 7);
  // The cost reported is always the front entry's: after 7 leaves, it is 8's cost of 137.
  EXPECT_EQ(queue.PeekCost(), 137u);
  EXPECT_EQ(queue.Dequeue(), 8);
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Dequeue(), 0);
}

// Spawns come out newest first, each keeping its own AppendToCell flag; removals hold each object
// once and drop one freed while listed.
TEST(SpawnAndRemovalLists, NewestFirstAndEachObjectOnce) {
  TSpawnList spawns;
  auto bullet = std::make_unique<TBullet>();
  auto particle = std::make_unique<TParticle>();
  TObjekt* first = bullet.get();
  TObjekt* second = particle.get();
  AddSpawn(std::move(bullet), true, spawns);
  AddSpawn(std::move(particle), false, spawns);
  EXPECT_EQ(spawns.Newest().Object.get(), second);
  // Detach hands over all entries and leaves the list empty.
  auto entries = spawns.Detach();
  EXPECT_TRUE(spawns.Empty());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Object.get(), second);
  EXPECT_FALSE(entries[0].AppendToCell);
  EXPECT_EQ(entries[1].Object.get(), first);
  EXPECT_TRUE(entries[1].AppendToCell);

  TRemovalList removals;
  TItem a;
  auto b = std::make_unique<TItem>();
  TItem c;
  AddRemoval(a, removals);
  AddRemoval(*b, removals);
  // Adding a second time does not add a second entry, so four calls give three.
  AddRemoval(a, removals);
  AddRemoval(c, removals);
  EXPECT_EQ(removals.Size(), 3u);
  // An object freed while listed drops out instead of dangling.
  b.reset();
  const std::vector<TObjekt*> detached = removals.Detach();
  // Detached newest first: c, then a, with the freed b absent.
  EXPECT_EQ(detached, (std::vector<TObjekt*>{&c, &a}));
  EXPECT_FALSE(removals.Contains(a));
}

// One bullet hit costs a player 6 points in all: from 7 it leaves 1 and the player stays, from 6
// it reaches 0 and the player is gone; the bullet is gone after either hit.
TEST(SimpleRules, PlayerHitPointsBulletHitAndLifetimes) {
  TPlayer player;
  player.Health = 7;
  TBullet bullet;
  bool bulletGone = false;
  bool playerGone = false;
  bullet.OnCollide(player, bulletGone, playerGone);
  EXPECT_FALSE(playerGone);
  EXPECT_EQ(player.Health, 1);
  EXPECT_TRUE(bulletGone);

  player.Health = 6;
  bulletGone = playerGone = false;
  bullet.OnCollide(player, bulletGone, playerGone);
  EXPECT_TRUE(playerGone) << "5 then 1 point";
  EXPECT_EQ(player.Health, 0);

  player.Health = 3;
  // TakeDamage of 5 on 3 points brings health to 0 and returns true; on the bullet it returns
  // false.
  EXPECT_TRUE(player.TakeDamage(5, 1));
  EXPECT_EQ(player.Health, 0);
  EXPECT_FALSE(bullet.TakeDamage(100, 1));

  TSpawnList spawns;
  TRemovalList removals;
  bullet.Lifetime = 50;
  bullet.Elapsed = 48;
  // Elapsed goes 48 to 49 with no removal, then 49 to 50, which equals Lifetime and puts the
  // bullet on the removal list.
  bullet.Age(spawns, removals, 0);
  EXPECT_TRUE(removals.Empty());
  bullet.Age(spawns, removals, 0);
  EXPECT_TRUE(removals.Contains(bullet)) << "removed by the Age that brings Elapsed to 50";
}

TEST(SimpleRules, ItemAnimatesThroughThreeFramesAndParticlesFade) {
  TRandom random;
  TSpawnList spawns;
  TItem item;
  item.BaseTexture = 83;
  std::vector<uint16_t> frames;
  // Texture cycles from BaseTexture through the next two, holding each for 5 ticks, so 83, 84 and
  // 85 repeat every 15 ticks.
  for (TGameTime time = 0; time < 20; ++time) {
    item.Animate(time, spawns, random);
    frames.push_back(item.Texture);
  }
  EXPECT_EQ(frames, (std::vector<uint16_t>{83, 83, 83, 83, 83, 84, 84, 84, 84, 84,
                                           85, 85, 85, 85, 85, 83, 83, 83, 83, 83}));
  // At tick 19 Texture is 83, and the first render item follows it.
  EXPECT_EQ(item.RenderItems[0].Texture, 83);

  TParticle particle;
  particle.Lifetime = 20;
  particle.MaxAlpha = 200;
  particle.AnimDivider = 0;
  TRemovalList removals;
  std::vector<int> alphas;
  // With Lifetime 20 and MaxAlpha 200, alpha stays at 200 for the first 10 ages, then falls by 20
  // each age to 20 at the nineteenth.
  for (int step = 1; step <= 19; ++step) {
    particle.Age(spawns, removals, 0);
    alphas.push_back(particle.Alpha);
  }
  EXPECT_EQ(alphas, (std::vector<int>{200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 180, 160,
                                      140, 120, 100, 80, 60, 40, 20}));
  EXPECT_TRUE(removals.Empty());
  // The twentieth Age brings Elapsed to the lifetime and puts the particle on the removal list.
  particle.Age(spawns, removals, 0);
  EXPECT_TRUE(removals.Contains(particle));
}

}  // namespace
