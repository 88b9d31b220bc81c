// How objects add their light to the ground tiles of the frame being drawn:
// the round glow of bullets, emitters and players, and the player's beam.
#pragma once

#include <cstdint>

#include "world/MapTiles.h"

class TObjekt;

// Where a light sits between two steps: a cell and the fraction of a cell
// (-0.5 .. 0.5) the interpolated offset lies from its centre.
struct TLightOrigin {
  int64_t CellX = 0;
  int64_t CellY = 0;
  double FracX = 0;
  double FracY = 0;
};

// The object's position at `fraction` of the way to its next step, brought
// back into a cell the way Move does. False when the offsets are no finite
// numbers (a damaged record): such an object casts no light.
bool InterpolatedOrigin(const TObjekt& object, double fraction, TLightOrigin& origin);

// Adds `colour` to every tile within `radius` cells (a square), dimmed with
// the distance from the origin: full at the origin, nothing from radius / 1.5
// times the square root of 2 cells on.
void AddRadialLight(TMapTileArray& tiles, const TLightOrigin& origin, int32_t radius,
                    uint32_t colour);

// Adds the white cone of a flashlight 14 cells long pointing along `heading`
// degrees (0 up the screen, growing counter-clockwise).
void AddBeamLight(TMapTileArray& tiles, const TLightOrigin& origin, double heading);

// Sine and cosine of an angle in degrees.
double SinDeg(double degrees);
double CosDeg(double degrees);
