// Texture ids of the shipped texture table: the fixed ids the game relies on
// and the ones the town map paints with.
#pragma once

#include <cstdint>

namespace content::ids {

// Fixed by the game.
inline constexpr uint16_t kText = 0;
// Shares id 1 with kCobble.
inline constexpr uint16_t kFirstEditor = 1;  // cobblestones
inline constexpr uint16_t kWhite = 2;
inline constexpr uint16_t kIntroUpper = 5;
inline constexpr uint16_t kIntroLower = 6;
inline constexpr uint16_t kIntroUpperFinal = 7;
inline constexpr uint16_t kIntroLowerFinal = 8;
inline constexpr uint16_t kKey = 10;
inline constexpr uint16_t kAmmo = 11;
inline constexpr uint16_t kMedkit = 12;
inline constexpr uint16_t kPistol = 13;
inline constexpr uint16_t kSweep = 22;
inline constexpr uint16_t kPointer = 25;
inline constexpr uint16_t kFlashlight = 30;
inline constexpr uint16_t kBattery = 31;
inline constexpr uint16_t kCoin = 32;
inline constexpr uint16_t kBottle = 39;
inline constexpr uint16_t kKnife = 42;
inline constexpr uint16_t kNote = 43;
inline constexpr uint16_t kDustEmitter = 58;
// The walking frames 71 .. 78 end just before kLamp at 79.
inline constexpr uint16_t kPlayer = 70;  // standing; 71 .. 78 walking
inline constexpr uint16_t kItem = 83;    // 83 .. 85 animation
// Shares 85 with the last frame of kItem's run.
inline constexpr uint16_t kInventoryBack = 85;
inline constexpr uint16_t kStatusBar = 86;
inline constexpr uint16_t kFlame = 90;
inline constexpr uint16_t kEmitter = 91;
inline constexpr uint16_t kParticle = 92;
inline constexpr uint16_t kSmokeEmitter = 93;  // 93 .. 96
// The last id of kSmokeEmitter's run.
inline constexpr uint16_t kSmokeEmitterShown = 96;
inline constexpr uint16_t kSkidMark = 97;
// The resize test accepts 108, 109 and 111 .. 118 for new cells, so 110 never appears there.
inline constexpr uint16_t kGrass = 108;  // 108 .. 118, new cells
inline constexpr uint16_t kSmoke = 440;  // 440 .. 519
// Lies inside kSmoke's run of 440 .. 519.
inline constexpr uint16_t kExhaust = 479;
inline constexpr uint16_t kDust = 580;  // 580 .. 609

// Ours: ground.
inline constexpr uint16_t kCobble = 1;
// Our ids fill the gaps between the fixed ones: 3 and 4 lie between fixed 2 and 5, and 9 lies
// between 8 and 10.
inline constexpr uint16_t kGravel = 3;
inline constexpr uint16_t kDirt = 4;
inline constexpr uint16_t kMossCobble = 9;
inline constexpr uint16_t kAsphalt = 14;
inline constexpr uint16_t kRoadLineAlongX = 15;  // dashed centre line of an east-west road
inline constexpr uint16_t kRoadLineAlongY = 16;
inline constexpr uint16_t kZebraAcrossY = 17;  // crossing over an east-west road
inline constexpr uint16_t kZebraAcrossX = 18;
inline constexpr uint16_t kPavement = 19;
inline constexpr uint16_t kPavementDrain = 20;
inline constexpr uint16_t kManhole = 21;
inline constexpr uint16_t kPuddle = 23;
inline constexpr uint16_t kLawn = 24;
// Walls and floors.
inline constexpr uint16_t kBrickWall = 26;
inline constexpr uint16_t kStoneWall = 27;
inline constexpr uint16_t kFence = 28;
inline constexpr uint16_t kDoorway = 29;
inline constexpr uint16_t kPlanks = 33;
inline constexpr uint16_t kTiles = 34;
inline constexpr uint16_t kCarpet = 35;
inline constexpr uint16_t kConcrete = 36;
inline constexpr uint16_t kParquet = 37;
inline constexpr uint16_t kFlagstones = 38;
// Roofs.
inline constexpr uint16_t kRoofClay = 40;
inline constexpr uint16_t kRoofSlate = 41;
inline constexpr uint16_t kRoofTar = 44;
inline constexpr uint16_t kRoofTin = 45;
inline constexpr uint16_t kRoofCopper = 46;
inline constexpr uint16_t kRoofThatch = 47;
inline constexpr uint16_t kRoofChimney = 48;
// Park and yards.
inline constexpr uint16_t kHedge = 49;
// The run 50 .. 53 ends just before kWater at 54.
inline constexpr uint16_t kCanopy = 50;  // 50 .. 53: the quarters of a tree top (roof layer)
inline constexpr uint16_t kWater = 54;
inline constexpr uint16_t kFlowerbed = 55;
inline constexpr uint16_t kSand = 56;
inline constexpr uint16_t kBench = 57;
// Objects.
inline constexpr uint16_t kLamp = 79;
inline constexpr uint16_t kBin = 80;
inline constexpr uint16_t kBarrel = 81;
inline constexpr uint16_t kCrate = 82;
// Falls between kSkidMark at 97 and the kGrass run, which starts at 108.
inline constexpr uint16_t kCar = 98;

// One more than the highest id here, since kDust's run ends at 609, so ids 0 .. 609 all fit.
inline constexpr uint16_t kTableSize = 610;

}  // namespace content::ids
