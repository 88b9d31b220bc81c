// The town: a 3 x 3 grid of blocks between three east-west and three
// north-south roads, each block with its own buildings or grounds. Every
// building and tree top carries its own roof number, so standing inside one
// hides only that roof.
#include "make_content/TownMap.h"

#include <memory>
#include <stdexcept>

#include "make_content/ContentIds.h"
#include "world/ObjectU.h"

namespace content {
namespace {

namespace i = ids;

struct TRect {
  int X0, Y0, X1, Y1;  // inclusive
};

class TTownBuilder {
 public:
  explicit TTownBuilder(TMap& map) : map_(map) {}

  void Ground(int x, int y, uint16_t texture, uint8_t grip = 100) {
    TMapTile* tile = map_.Tiles.At(x, y);
    if (tile == nullptr) return;
    *tile = TMapTile{};
    tile->Texture = texture;
    tile->Grip = grip;
    tile->Surface1 = tile->Surface2 = tile->Surface3 = 100;
    tile->Light = 0x00404040;
  }
  void Fill(const TRect& r, uint16_t texture, uint8_t grip = 100) {
    for (int y = r.Y0; y <= r.Y1; ++y) {
      for (int x = r.X0; x <= r.X1; ++x) Ground(x, y, texture, grip);
    }
  }
  void Roof(int x, int y, int16_t texture, uint8_t number) {
    TRoofTile* roof = map_.Roofs.At(x, y);
    if (roof == nullptr) return;
    roof->RoofPresent = number;
    roof->RoofTexture = texture;
  }
  uint8_t NextRoofNumber() {
    if (roofNumber_ == 255) throw std::logic_error("too many roofs for one map");
    return ++roofNumber_;
  }

  // Walls around, a floor inside, doorways, and one roof over all of it with
  // a chimney.
  void Building(const TRect& r, uint16_t wall, uint16_t floor, int16_t roof,
                std::initializer_list<std::pair<int, int>> doors, bool chimney = true) {
    Fill(r, wall);
    Fill({r.X0 + 1, r.Y0 + 1, r.X1 - 1, r.Y1 - 1}, floor);
    for (const auto& [x, y] : doors) Ground(x, y, i::kDoorway);
    const uint8_t number = NextRoofNumber();
    for (int y = r.Y0; y <= r.Y1; ++y) {
      for (int x = r.X0; x <= r.X1; ++x) Roof(x, y, roof, number);
    }
    if (chimney) Roof(r.X1 - 2, r.Y0 + 2, i::kRoofChimney, number);
  }

  // A tree top over 2 x 2 cells, in the roof layer.
  void Tree(int x, int y) {
    const uint8_t number = NextRoofNumber();
    for (int q = 0; q < 4; ++q) Roof(x + q % 2, y + q / 2, int16_t(i::kCanopy + q), number);
  }

  template <typename T>
  T& Place(std::unique_ptr<T> object, int x, int y, float offsetX = 0, float offsetY = 0) {
    object->CellX = static_cast<uint16_t>(x);
    object->CellY = static_cast<uint16_t>(y);
    object->OffsetX = offsetX;
    object->OffsetY = offsetY;
    object->UpdateRenderItem();
    T& placed = *object;
    std::unique_ptr<TObjekt> owned = std::move(object);
    if (!map_.Insert(owned)) throw std::logic_error("object outside the town");
    return placed;
  }

  // A street lamp: an emitter that emits nothing and casts a warm light.
  void Lamp(int x, int y) {
    auto lamp = std::make_unique<TParticleSource>();
    lamp->Texture = lamp->BaseTexture = i::kLamp;
    lamp->Width = lamp->Height = 16;
    lamp->Interval = 0;
    lamp->LightColour = 0xFFFFC070;
    lamp->LightRadius = 5;
    Place(std::move(lamp), x, y);
  }

  // Flames rising from a point, glowing orange.
  void Fire(int x, int y, float offsetX = 0, float offsetY = 0) {
    auto fire = std::make_unique<TParticleSource>();
    fire->Texture = fire->BaseTexture = i::kFlame;
    fire->Width = fire->Height = 8;
    fire->LightColour = 0xFFC03000;
    fire->LightRadius = 6;
    fire->BurstCount = 2;
    fire->Interval = 2;
    fire->ParticleTexture = i::kParticle;
    fire->BaseVelocityX = -0.05f;
    fire->BaseVelocityY = -0.7f;
    fire->RandomVelocityX = 0.1f;
    fire->RandomVelocityY = 0.4f;
    fire->BaseTurn = -3;
    fire->RandomTurn = 6;
    fire->ParticleLife = 60;
    fire->ParticleAnimDivider = 0;
    fire->ParticleAlpha = 64;
    Place(std::move(fire), x, y, offsetX, offsetY);
  }

  // A smouldering heap with a column of smoke; above the roofs when it
  // stands on one.
  void Smoke(int x, int y, bool aboveRoofs = false) {
    auto smoke = std::make_unique<TParticleSource>();
    smoke->BaseTexture = i::kSmokeEmitter;
    smoke->Texture = i::kSmokeEmitterShown;
    smoke->Width = smoke->Height = 32;
    smoke->Damping = 0.999f;
    smoke->LightColour = 0xFFC03000;
    smoke->LightRadius = 4;
    smoke->BurstCount = 1;
    smoke->Interval = 2;
    smoke->ParticleTexture = i::kSmoke;
    smoke->ParticleWidth = smoke->ParticleHeight = 32;
    smoke->ParticleLayer = aboveRoofs ? 255 : 4;
    smoke->BaseVelocityX = 0.1f;
    smoke->BaseVelocityY = -0.4f;
    smoke->RandomVelocityX = 0.2f;
    smoke->RandomVelocityY = 0.2f;
    smoke->BaseTurn = -0.25f;
    smoke->RandomTurn = 0.5f;
    smoke->ParticleLife = 160;
    smoke->ParticleAnimDivider = 2;
    smoke->ParticleAlpha = 16;
    Place(std::move(smoke), x, y);
  }

  // A turning dust devil that throws out dust clouds.
  void Dust(int x, int y) {
    auto dust = std::make_unique<TParticleSource>();
    dust->Texture = dust->BaseTexture = i::kDustEmitter;
    dust->Width = dust->Height = 64;
    dust->Spin = 2.0f;
    dust->Damping = 0.999f;
    dust->BurstCount = 1;
    dust->Interval = 25;
    dust->ParticleTexture = i::kDust;
    dust->ParticleWidth = dust->ParticleHeight = 32;
    dust->ParticleLayer = 4;
    dust->BaseVelocityX = -0.3f;
    dust->BaseVelocityY = -0.3f;
    dust->RandomVelocityX = 0.6f;
    dust->RandomVelocityY = 0.6f;
    dust->BaseTurn = -3;
    dust->RandomTurn = 6;
    dust->ParticleLife = 120;
    dust->ParticleAnimLoop = true;
    dust->ParticleAnimDivider = 30;
    dust->ParticleAlpha = 255;
    dust->ParticleSrcBlend = kBlendSrcAlpha;
    dust->ParticleDestBlend = kBlendInvSrcAlpha;
    Place(std::move(dust), x, y);
  }

  void Supplies(int x, int y) {
    auto item = std::make_unique<TItem>();
    item->Texture = item->BaseTexture = i::kItem;
    item->Width = item->Height = 16;
    Place(std::move(item), x, y);
  }

  void Car(int x, int y, float angle) {
    auto car = std::make_unique<TBaseCar>();
    car->Texture = car->BaseTexture = i::kCar;
    car->Width = 32;
    car->Height = 64;
    car->Angle = angle;
    Place(std::move(car), x, y);
  }

 private:
  TMap& map_;
  uint8_t roofNumber_ = 0;
};

// Roads: centre rows and columns of the three streets each way.
constexpr int kRoads[] = {11, 47, 81};

void LayStreets(TTownBuilder& b) {
  const int last = kTownSize - 1;
  for (int c : kRoads) {
    // Pavement either side, then three lanes of asphalt with a centre line.
    b.Fill({1, c - 2, last - 1, c + 2}, i::kPavement);
    b.Fill({1, c - 1, last - 1, c + 1}, i::kAsphalt);
    for (int x = 1; x < last; ++x) b.Ground(x, c, i::kRoadLineAlongX);
  }
  for (int c : kRoads) {
    b.Fill({c - 2, 1, c + 2, last - 1}, i::kPavement);
    b.Fill({c - 1, 1, c + 1, last - 1}, i::kAsphalt);
    for (int y = 1; y < last; ++y) b.Ground(c, y, i::kRoadLineAlongY);
  }
  for (int cy : kRoads) {
    for (int cx : kRoads) {
      // Crossings: plain asphalt in the middle, zebra stripes on each arm.
      b.Fill({cx - 2, cy - 1, cx + 2, cy + 1}, i::kAsphalt);
      b.Fill({cx - 1, cy - 2, cx + 1, cy + 2}, i::kAsphalt);
      b.Fill({cx - 1, cy - 1, cx + 1, cy + 1}, i::kAsphalt);
      for (int d = -1; d <= 1; ++d) {
        b.Ground(cx + 3, cy + d, i::kZebraAcrossY);
        b.Ground(cx - 3, cy + d, i::kZebraAcrossY);
        b.Ground(cx + d, cy + 3, i::kZebraAcrossX);
        b.Ground(cx + d, cy - 3, i::kZebraAcrossX);
      }
    }
  }
  // Drains, manholes and a puddle or two.
  for (int c : kRoads) {
    for (int t = 20; t < last; t += 18) {
      b.Ground(t, c - 2, i::kPavementDrain);
      b.Ground(c + 2, t + 5, i::kPavementDrain);
      b.Ground(t + 4, c + 1, i::kManhole);
    }
  }
  b.Fill({30, 82, 31, 82}, i::kPuddle, 70);
  b.Fill({46, 62, 46, 63}, i::kPuddle, 70);
  // Street lamps along the pavements.
  for (int c : kRoads) {
    for (int t = 6; t < last; t += 9) {
      b.Lamp(t, c - 2);
      b.Lamp(c + 2, t);
    }
  }
}

// The park of the north-west block, with the plaza where new players stand.
void Park(TTownBuilder& b) {
  b.Fill({14, 14, 44, 44}, i::kLawn);
  b.Fill({14, 14, 44, 14}, i::kHedge);
  b.Fill({14, 44, 44, 44}, i::kHedge);
  b.Fill({14, 14, 14, 44}, i::kHedge);
  b.Fill({44, 14, 44, 44}, i::kHedge);
  for (int gap : {28, 29, 30, 31}) {
    b.Ground(gap, 14, i::kPavement);
    b.Ground(gap, 44, i::kPavement);
    b.Ground(14, gap, i::kPavement);
    b.Ground(44, gap, i::kPavement);
  }
  b.Fill({28, 15, 31, 43}, i::kCobble);
  b.Fill({15, 28, 43, 31}, i::kCobble);
  b.Fill({25, 25, 34, 34}, i::kFlagstones);
  b.Fill({35, 18, 37, 20}, i::kWater);  // the pond
  b.Fill({18, 36, 22, 37}, i::kFlowerbed);
  b.Fill({37, 37, 41, 38}, i::kFlowerbed);
  for (int x : {26, 33}) b.Ground(x, 24, i::kBench);
  for (int y : {26, 33}) b.Ground(35, y, i::kBench);
  for (const auto& [x, y] : {std::pair{17, 17},
                             {22, 18},
                             {17, 23},
                             {38, 24},
                             {18, 40},
                             {24, 40},
                             {38, 33},
                             {40, 40},
                             {34, 38}}) {
    b.Tree(x, y);
  }
  for (const auto& [x, y] : {std::pair{27, 27}, {32, 27}, {27, 32}, {32, 32}}) b.Lamp(x, y);
  b.Supplies(20, 30);
  b.Supplies(36, 36);
}

void Buildings(TTownBuilder& b) {
  // North-middle block: a brick house, a shop and a yard with a fire barrel.
  b.Fill({50, 14, 78, 44}, i::kGravel);
  b.Building({52, 16, 64, 28}, i::kBrickWall, i::kPlanks, i::kRoofClay, {{58, 16}, {64, 22}});
  b.Building({67, 16, 77, 25}, i::kBrickWall, i::kTiles, i::kRoofSlate, {{72, 16}});
  b.Fill({52, 32, 62, 42}, i::kConcrete);
  b.Ground(54, 34, i::kBarrel);
  b.Ground(55, 34, i::kBarrel);
  b.Ground(60, 40, i::kCrate);
  b.Ground(61, 40, i::kCrate);
  b.Ground(57, 38, i::kBarrel);
  b.Fire(57, 38);
  b.Fill({66, 30, 77, 42}, i::kDirt);
  b.Building({67, 31, 76, 41}, i::kStoneWall, i::kCarpet, i::kRoofCopper, {{71, 31}, {67, 36}});
  b.Supplies(58, 36);

  // North-east block: row houses.
  b.Fill({84, 14, 94, 44}, i::kGrass);
  b.Building({85, 15, 93, 23}, i::kBrickWall, i::kParquet, i::kRoofClay, {{85, 19}});
  b.Building({85, 26, 93, 34}, i::kBrickWall, i::kPlanks, i::kRoofThatch, {{85, 30}}, false);
  b.Building({85, 37, 93, 43}, i::kStoneWall, i::kTiles, i::kRoofSlate, {{85, 40}});
  b.Smoke(91, 17, true);  // on the chimney

  // West-middle block: a warehouse and a car park.
  b.Fill({14, 50, 44, 78}, i::kConcrete);
  b.Building({15, 51, 33, 67}, i::kStoneWall, i::kConcrete, i::kRoofTin,
             {{24, 51}, {33, 58}, {33, 59}}, false);
  for (int x = 18; x <= 30; x += 4) b.Ground(x, 54, i::kCrate);
  b.Ground(19, 63, i::kBarrel);
  b.Supplies(27, 60);
  b.Fill({36, 52, 43, 76}, i::kAsphalt);
  for (int y = 53; y <= 75; y += 4) {
    for (int x : {36, 43}) b.Ground(x, y, i::kRoadLineAlongX);
  }
  b.Car(39, 60, 0);
  b.Fill({15, 70, 33, 77}, i::kGrass);
  b.Tree(18, 72);
  b.Tree(28, 73);

  // The middle block: the town hall with its square.
  b.Fill({50, 50, 78, 78}, i::kFlagstones);
  b.Building({53, 52, 75, 68}, i::kStoneWall, i::kFlagstones, i::kRoofSlate,
             {{64, 68}, {63, 68}, {53, 60}, {75, 60}});
  b.Fill({56, 55, 72, 65}, i::kCarpet);
  b.Fill({62, 72, 65, 74}, i::kWater);  // fountain
  b.Lamp(58, 73);
  b.Lamp(69, 73);
  b.Supplies(64, 76);

  // East-middle block: houses on a lane.
  b.Fill({84, 50, 94, 78}, i::kGrass);
  b.Fill({88, 50, 89, 78}, i::kCobble);
  b.Building({84, 52, 87, 60}, i::kBrickWall, i::kPlanks, i::kRoofClay, {{87, 56}}, false);
  b.Building({90, 52, 94, 59}, i::kBrickWall, i::kParquet, i::kRoofTar, {{90, 55}}, false);
  b.Building({84, 64, 87, 74}, i::kStoneWall, i::kTiles, i::kRoofCopper, {{87, 69}}, false);
  b.Building({90, 63, 94, 76}, i::kBrickWall, i::kCarpet, i::kRoofSlate, {{90, 70}});
  b.Tree(91, 77);

  // South-west block: gardens and a building site where the dust blows.
  b.Fill({14, 84, 44, 94}, i::kGrass);
  b.Building({15, 85, 23, 93}, i::kBrickWall, i::kPlanks, i::kRoofThatch, {{23, 89}}, false);
  b.Fill({26, 85, 43, 93}, i::kSand);
  b.Fill({26, 85, 43, 85}, i::kFence);
  b.Fill({26, 93, 43, 93}, i::kFence);
  b.Fill({36, 88, 38, 90}, i::kGravel);
  b.Dust(37, 89);
  b.Ground(30, 87, i::kCrate);
  b.Ground(41, 91, i::kBarrel);

  // South-middle block: a burnt-out ruin, still burning.
  b.Fill({50, 84, 78, 94}, i::kDirt);
  b.Fill({54, 85, 70, 93}, i::kMossCobble);
  for (int x = 54; x <= 70; ++x) {
    if (x % 3 != 0) b.Ground(x, 85, i::kStoneWall);
    if (x % 4 != 1) b.Ground(x, 93, i::kStoneWall);
  }
  for (int y = 86; y <= 92; ++y) {
    if (y != 89) b.Ground(54, y, i::kStoneWall);
    if (y % 3 != 0) b.Ground(70, y, i::kStoneWall);
  }
  b.Fire(58, 88);
  b.Fire(59, 88, 10, 6);
  b.Fire(66, 90, -6, 0);
  b.Smoke(62, 89);
  b.Smoke(67, 87);
  b.Supplies(74, 89);

  // South-east block: one house and its garden.
  b.Fill({84, 84, 94, 94}, i::kGrass);
  b.Building({86, 86, 93, 93}, i::kBrickWall, i::kParquet, i::kRoofClay, {{86, 89}});
  b.Tree(84, 84);

  // The strips between the outer roads and the border.
  b.Tree(3, 3);
  b.Tree(3, 20);
  b.Tree(20, 3);
  b.Tree(60, 3);
  b.Tree(88, 3);
  b.Tree(3, 60);
  b.Tree(3, 88);
  b.Fill({2, 30, 6, 34}, i::kGravel);
  b.Fire(4, 32);
}

}  // namespace

void BuildTown(TMap& map) {
  map.DestroyAllObjects();
  if (!map.SetSize(kTownSize, kTownSize)) throw std::logic_error("cannot size the town");
  TTownBuilder b(map);
  const int last = kTownSize - 1;
  b.Fill({0, 0, last, last}, i::kGrass);
  // Wild grass in the strips, as new cells would have it.
  for (int y = 0; y <= last; ++y) {
    for (int x = 0; x <= last; ++x) {
      const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
      if (h % 23 == 0) b.Ground(x, y, uint16_t(ids::kGrass + 1 + h % 10));
    }
  }
  // The outermost ring draws black: a wall marks it.
  b.Fill({0, 0, last, 0}, i::kStoneWall);
  b.Fill({0, last, last, last}, i::kStoneWall);
  b.Fill({0, 0, 0, last}, i::kStoneWall);
  b.Fill({last, 0, last, last}, i::kStoneWall);
  LayStreets(b);
  Park(b);
  Buildings(b);
  for (int y = 0; y <= last; ++y) {
    for (int x = 0; x <= last; ++x) {
      if (map.Roofs.At(x, y)->RoofPresent == 0) map.Roofs.At(x, y)->RoofTexture = 0;
    }
  }
}

}  // namespace content
