// Move: one step of one object through the map, with border bounce, cell
// changes, collisions, kills and respawns.
#include <algorithm>
#include <cmath>

#include "world/WorldU.h"

namespace {

// Cells an offset has run over: round(offset +- half) div size, 0 while the
// offset stays within +-half. False when the offset is no finite number a
// cell step can be taken from (a wild velocity from a damaged record). Only
// called once the offset is known to lie outside +-half (or to be NaN).
[[gnu::noinline]] bool CellStepOutside(float offset, int32_t half, int32_t cellSize,
                                       int64_t& step) {
  step = 0;
  const double value = offset;
  double rounded;
  if (value > half) {
    rounded = std::nearbyint(value + half);
  } else if (value < -half) {
    rounded = std::nearbyint(value - half);
  } else {
    return !std::isnan(value);
  }
  if (!std::isfinite(rounded) || std::fabs(rounded) >= 2147483648.0) return false;
  step = static_cast<int64_t>(rounded) / cellSize;
  return true;
}

// Nearly every step stays inside its cell; that case needs no rounding.
inline bool CellStep(float offset, int32_t half, int32_t cellSize, int64_t& step) {
  const double value = offset;
  if (value <= half && value >= -half) {
    step = 0;
    return true;
  }
  return CellStepOutside(offset, half, cellSize, step);
}

float Shifted(float value, double by) {
  return static_cast<float>(double{value} + by);
}

// An angle the one-turn wrap could not bring into 0 .. 360 (a huge spin or
// one that is no number): brought in whole, or 0 when it is no number.
[[gnu::noinline]] void RepairTurn(TObjekt& o) {
  if (!std::isfinite(o.Spin)) o.Spin = 0;
  double angle = std::isfinite(o.Angle) ? std::fmod(double{o.Angle}, 360.0) : 0.0;
  if (angle < 0) angle += 360;
  // Just under 360 may round to 360 as a float.
  const auto turned = static_cast<float>(angle);
  o.Angle = turned < 360 ? turned : 0.0f;
}

bool IsPlayer(const TObjekt& o) {
  return o.ClassCode == kPlayerCode && dynamic_cast<const TPlayer*>(&o) != nullptr;
}

// One axis of a held player: the cell it may reach, or the border it would
// cross, where it stops against the map's edge.
void HoldAxis(uint16_t& cell, float& offset, float& velocity, int64_t step, int32_t cells,
              int32_t size) {
  const int64_t target = int64_t{cell} + step;
  const auto half = static_cast<float>(size / 2);
  if (target < 0) {
    cell = 0;
    offset = -half;
    velocity = 0;
  } else if (target >= cells) {
    cell = static_cast<uint16_t>(cells - 1);
    offset = half;
    velocity = 0;
  } else {
    cell = static_cast<uint16_t>(target);
    offset = Shifted(offset, -static_cast<double>(step) * size);
  }
}

// Move's end for a player whose step would take it off the map or that has no
// finite step: it stays, at the border it would cross or in its cell.
TMoveOutcome HoldPlayer(TMap& map, TObjekt& o, int64_t dX, int64_t dY, bool finiteStep,
                        int32_t size) {
  const uint16_t cellX = o.CellX;
  const uint16_t cellY = o.CellY;
  if (!finiteStep) {
    o.OffsetX = o.OffsetY = 0;
    o.VelocityX = o.VelocityY = 0;
  } else {
    HoldAxis(o.CellX, o.OffsetX, o.VelocityX, dX, map.Width(), size);
    HoldAxis(o.CellY, o.OffsetY, o.VelocityY, dY, map.Height(), size);
  }
  if (!std::isfinite(o.Spin)) o.Spin = 0;
  if (o.CellX != cellX || o.CellY != cellY) map.AppendToCell(o);
  return o.HasMotion() ? TMoveOutcome::Continue : TMoveOutcome::Stop;
}

}  // namespace

TPlayer* TMap::KillerOf(TObjekt& other, const TPlayer& victim) const {
  const auto* bullet = dynamic_cast<TBullet*>(&other);
  if (bullet == nullptr) return nullptr;
  TPlayer* killer = bullet->Owner.Get();
  return killer == &victim ? nullptr : killer;
}

void TMap::Respawn(TPlayer& victim, TPlayer* killer, bool movingVictim) {
  UnlinkFromCell(victim);
  // A map smaller than the respawn cell gets its nearest cell instead.
  victim.CellX = static_cast<uint16_t>(std::clamp(kRespawnCellX, 0, std::max(width_ - 1, 0)));
  victim.CellY = static_cast<uint16_t>(std::clamp(kRespawnCellY, 0, std::max(height_ - 1, 0)));
  victim.OffsetX = victim.OffsetY = 0;
  if (movingVictim) victim.VelocityX = victim.VelocityY = victim.Spin = 0;
  if (killer != nullptr) {
    ++killer->Kills;
    killer->MaxHealth = static_cast<uint8_t>(std::min<uint64_t>(uint64_t{killer->Kills} + 30, 100));
    killer->MaxStamina =
        static_cast<uint8_t>(std::min<uint64_t>(2 * uint64_t{killer->Kills} + 30, 200));
    if (!movingVictim) killer->Health = static_cast<uint8_t>(std::min(killer->Health + 1, 100));
  }
  ++victim.Deaths;
  victim.Health = victim.MaxHealth;
  AppendToCell(victim);
}

TMoveOutcome TMap::Move(TObjekt& object, int32_t cellSize) {
  if (object.world_ != nullptr && object.world_ != this) return TMoveOutcome::Stop;
  const int32_t size = cellSize > 0 ? cellSize : kCellSize;
  const int32_t half = size / 2;
  TObjekt& o = object;
  // The moving pass comes here next; its object is fetched while this one
  // is worked on.
  if (const TObjekt* next = o.movingNext_; next != nullptr) {
    __builtin_prefetch(&next->NextInCell);
    __builtin_prefetch(&next->Radius);
    __builtin_prefetch(&next->world_);
    __builtin_prefetch(&next->movingNext_);
  }

  // 1. Inside the 3-cell margin the object turns about before it moves.
  if (o.CellX < 3 || o.CellX > width_ - 4 || o.CellY < 3 || o.CellY > height_ - 4) {
    o.Angle = o.Angle > 180 ? Shifted(o.Angle, -180) : Shifted(o.Angle, 180);
    o.VelocityX = -o.VelocityX;
    o.VelocityY = -o.VelocityY;
  }

  // 2. Advance; the angle is brought back into 0 .. 360 one turn at most.
  o.OffsetX = Shifted(o.OffsetX, o.VelocityX);
  o.OffsetY = Shifted(o.OffsetY, o.VelocityY);
  o.Angle = Shifted(o.Angle, o.Spin);
  if (o.Angle < 0) o.Angle = Shifted(o.Angle, 360);
  if (o.Angle >= 360) o.Angle = Shifted(o.Angle, -360);
  if (!(o.Angle >= 0 && o.Angle < 360)) RepairTurn(o);

  // 3. Cells crossed.
  int64_t dX = 0;
  int64_t dY = 0;
  const bool finiteStep = CellStep(o.OffsetX, half, size, dX) & CellStep(o.OffsetY, half, size, dY);
  if (!finiteStep) dX = dY = 0;

  // 4. Collisions with the objects of the 5 x 5 cells around the destination.
  // Touching needs both sides to collide, so a mover that does not collide
  // has nothing to look for.
  if (o.Radius > 0 && o.Collides) {
    const double ox = static_cast<double>(o.CellX) * size + o.OffsetX;
    const double oy = static_cast<double>(o.CellY) * size + o.OffsetY;
    const int64_t centreX = int64_t{o.CellX} + dX;
    const int64_t centreY = int64_t{o.CellY} + dY;
    const int64_t y0 = std::max<int64_t>(centreY - 2, 0);
    int64_t y1 = std::min<int64_t>(centreY + 2, int64_t{height_} - 1);
    const int64_t x0 = std::max<int64_t>(centreX - 2, 0);
    const int64_t x1 = std::min<int64_t>(centreX + 2, int64_t{width_} - 1);
    // Empty cells are passed over on the occupancy bits alone, a row at a
    // time. The heads of the others are asked for together first, so that
    // their scattered memory arrives side by side rather than one object
    // after the other.
    const uint32_t rowLength = x0 <= x1 ? static_cast<uint32_t>(x1 - x0 + 1) : 0;
    if (rowLength == 0) y1 = y0 - 1;
    for (int64_t y = y0; y <= y1; ++y) {
      const size_t rowStart = CellIndex(x0, y);
      for (uint64_t bits = OccupiedRun(rowStart, rowLength); bits != 0; bits &= bits - 1) {
        const TObjekt* head = cells_[rowStart + static_cast<size_t>(__builtin_ctzll(bits))];
        __builtin_prefetch(&head->NextInCell);
        __builtin_prefetch(&head->Radius);
      }
    }
    for (int64_t y = y0; y <= y1; ++y) {
      const size_t rowStart = CellIndex(x0, y);
      uint64_t bits = OccupiedRun(rowStart, rowLength);
      while (bits != 0) {
        const uint32_t column = static_cast<uint32_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        const size_t index = rowStart + column;
        bool touched = false;
        TObjekt* other = cells_[index];
        while (other != nullptr) {
          TObjekt& u = *other;
          other = u.NextInCell;
          if (&u == &o || u.Radius == 0 || !u.Collides) continue;
          const double dx = static_cast<double>(u.CellX) * size + u.OffsetX - ox;
          const double dy = static_cast<double>(u.CellY) * size + u.OffsetY - oy;
          const double reach = static_cast<double>(o.Radius) + u.Radius;
          const double distanceSquared = dx * dx + dy * dy;
          if (!(distanceSquared < reach * reach) || !(std::sqrt(distanceSquared) < reach)) {
            continue;
          }
          touched = true;
          bool selfDestroyed = false;
          bool otherDestroyed = false;
          o.OnCollide(u, selfDestroyed, otherDestroyed);
          u.OnCollide(o, otherDestroyed, selfDestroyed);
          // Credit is settled before either side is freed: the bullet that
          // names the killer may be the one destroyed.
          TPlayer* const otherVictim = otherDestroyed ? dynamic_cast<TPlayer*>(&u) : nullptr;
          TPlayer* const selfVictim = selfDestroyed ? dynamic_cast<TPlayer*>(&o) : nullptr;
          TPlayer* const otherKiller = otherVictim ? KillerOf(o, *otherVictim) : nullptr;
          TPlayer* const selfKiller = selfVictim ? KillerOf(u, *selfVictim) : nullptr;
          if (otherDestroyed) {
            if (otherVictim != nullptr) {
              Respawn(*otherVictim, otherKiller, false);
            } else {
              DestroyObject(u);
            }
          }
          if (selfDestroyed) {
            if (selfVictim != nullptr) {
              Respawn(*selfVictim, selfKiller, true);
              return TMoveOutcome::Continue;
            }
            TakeOutOfWorld(o);
            return TMoveOutcome::Destroyed;
          }
        }
        // A collision may have emptied or filled cells further along the
        // row (a kill, a respawn): read what is left of it afresh.
        if (touched) bits = OccupiedRun(rowStart, rowLength) & ~((uint64_t{2} << column) - 1);
      }
    }
  }

  // 5. Into the new cell, or off the map; a player stays on it.
  if (!finiteStep || !CellInside(int64_t{o.CellX} + dX, int64_t{o.CellY} + dY)) {
    if (IsPlayer(o)) return HoldPlayer(*this, o, dX, dY, finiteStep, size);
    TakeOutOfWorld(o);
    return TMoveOutcome::Destroyed;
  }
  if (dX != 0 || dY != 0) {
    UnlinkFromCell(o);
    o.CellX = static_cast<uint16_t>(int64_t{o.CellX} + dX);
    o.CellY = static_cast<uint16_t>(int64_t{o.CellY} + dY);
    o.OffsetX = Shifted(o.OffsetX, -static_cast<double>(dX) * size);
    o.OffsetY = Shifted(o.OffsetY, -static_cast<double>(dY) * size);
    AppendToCell(o);
  }

  // 6.
  return o.HasMotion() ? TMoveOutcome::Continue : TMoveOutcome::Stop;
}
