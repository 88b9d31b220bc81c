// One 25 ms step of the world: the day clock, the editor or the players, the
// widgets, animation near the view, ageing, removals, spawns and motion, in
// that order, the same on every process.
#include <vector>

#include "shell/BrassmoorMainU.h"
#include "world/PlayerObjekt.h"

namespace {

// Editor actions read in the step.
constexpr uint8_t kScrollLeft = 4, kScrollUp = 5, kScrollRight = 6, kScrollDown = 7;
constexpr uint8_t kPaintGround = 25, kPaintGroundOnly = 26, kPaintRoof = 27;
constexpr uint8_t kZoomIn = 36, kZoomOut = 37, kZoomPulseIn = 38, kZoomPulseOut = 39;
constexpr uint32_t kEditorLight = 0x404040;

}  // namespace

void TFBrassmoor::SimulationStep() {
  // A lost join answer is asked for again, and a silent host noticed, within
  // a step of falling due.
  if (clientSession_) clientSession_->Watch();
  if (!map_ || !graphics_) return;
  // What the step announces to peers goes out together at its end.
  const platform::SendBatch batch =
      network_ ? network_->BatchSends() : platform::SendBatch(nullptr);
  // 1. Day clock.
  graphics_->AdvanceDayTime();
  // 2. The editor or the players.
  if (state_.EditMode) {
    if (TNetObjCont* local = LocalSlotRecord()) EditorStep(*local);
  } else {
    PlayersStep();
  }
  // 3. Widgets.
  interface_->AnimateAll(graphics_->DayTime, random_);
  // 4-8.
  if (map_->MapReady && map_->ObjectsReady) AnimateVisibleCells();
  AgeObjects();
  RemoveObjects();
  SpawnObjects();
  MoveObjects();
  // 9. This step's share of the host's transfers.
  if (hostSession_) hostSession_->Step();
}

void TFBrassmoor::EditorStep(TNetObjCont& local) {
  const auto& keys = local.Keys;
  graphics_->UpdateZoom(keys[kZoomIn] != 0, keys[kZoomOut] != 0, keys[kZoomPulseIn] != 0,
                        keys[kZoomPulseOut] != 0);
  map_->Scroll(keys[kScrollLeft] != 0, keys[kScrollUp] != 0, keys[kScrollRight] != 0,
               keys[kScrollDown] != 0);
  TViewPoint view;
  view.PointX = graphics_->MouseX;
  view.PointY = graphics_->MouseY;
  view.ViewWidth = graphics_->BackBufferWidth;
  view.ViewHeight = graphics_->BackBufferHeight;
  view.CellSize = graphics_->TileSize;
  view.Zoom = graphics_->Zoom;
  const auto ground = static_cast<uint16_t>(map_->EditGroundTexture);
  const auto roof = static_cast<int16_t>(map_->EditRoofTexture);
  map_->PaintGround(keys[kPaintGround] != 0, ground, 0, kEditorLight, roof, view);
  map_->PaintGroundOnly(keys[kPaintGroundOnly] != 0, ground, 0, kEditorLight, 100, 100, 100, 100, 0,
                        view);
  map_->PaintRoof(keys[kPaintRoof] != 0, roof, view);
}

void TFBrassmoor::PlayersStep() {
  // Every process updates every player, remote ones included.
  int32_t seen = 0;
  for (size_t id = 0; id < state_.ClientSlots.size() && seen < state_.SlotCount; ++id) {
    TNetObjCont* slot = state_.ClientSlots[id].get();
    if (slot == nullptr) continue;
    ++seen;
    TPlayer* player = slot->Player.Get();
    if (player == nullptr) continue;
    player->HandleInput(slot->Keys, graphics_->DayTime, map_->SpawnList);
    // The player, and the car it drives, may ask to move.
    for (TObjekt* mover : {static_cast<TObjekt*>(player), player->Vehicle.Get()}) {
      if (mover == nullptr || !mover->WantsToMove) continue;
      map_->AddMoving(*mover);
      mover->WantsToMove = false;
    }
    // The view follows the local player (a dedicated server has none).
    if (!state_.DedicatedMode && id == state_.LocalSlot) graphics_->SetCameraToObject(*player);
  }
}

void TFBrassmoor::AnimateVisibleCells() {
  // The window of cells around the view; purely visual state advances only here.
  const auto cell = static_cast<float>(graphics_->TileSize * graphics_->Zoom);
  if (!(cell > 0)) return;
  const double width = graphics_->BackBufferWidth;
  const double height = graphics_->BackBufferHeight;
  const int32_t columns = RoundToInt(width / cell) + 2;
  const int32_t rows = RoundToInt(height / cell) + 2;
  const int32_t x0 = RoundToInt(map_->ScrollX * graphics_->Zoom / cell - width / (2 * cell) - 1);
  const int32_t y0 = RoundToInt(map_->ScrollY * graphics_->Zoom / cell - height / (2 * cell) - 1);
  const TGameTime time = graphics_->DayTime;
  for (int64_t y = y0; y <= int64_t{y0} + rows; ++y) {
    for (int64_t x = x0; x <= int64_t{x0} + columns; ++x) {
      if (!map_->CellInside(x, y)) continue;
      for (TObjekt* o = map_->CellHead(x, y); o != nullptr; o = o->NextInCell) {
        o->Animate(time, map_->SpawnList, random_);
      }
    }
  }
}

void TFBrassmoor::AgeObjects() {
  const TGameTime time = graphics_->DayTime;
  for (TObjekt* o = map_->FirstAgeing(); o != nullptr; o = TMap::NextAgeing(*o)) {
    o->Age(map_->SpawnList, map_->RemovalList, time);
  }
}

void TFBrassmoor::RemoveObjects() {
  for (TObjekt* object : map_->RemovalList.Detach()) map_->DestroyObject(*object);
}

bool TFBrassmoor::PlaceSpawned(std::unique_ptr<TObjekt>& object, bool appendToCell) {
  return appendToCell ? map_->Insert(object) : map_->InsertAtHead(object);
}

void TFBrassmoor::SpawnObjects() {
  const bool client = state_.NetMode && !state_.ServerMode;
  for (TSpawnEntry& entry : map_->SpawnList.Detach()) {
    std::unique_ptr<TObjekt>& object = entry.Object;
    if (!object) continue;
    if (object->Replicated) {
      // A client waits for the host's copy of every shared object.
      if (client) continue;
      if (state_.ServerMode) {
        if (!map_->RegisterObject(*object)) continue;  // no ID left: nobody may see it
        // The announcement goes out before the object is placed.
        if (hostSession_) hostSession_->AnnounceObject(*object, graphics_->DayTime);
      }
    } else if (state_.DedicatedMode) {
      continue;  // nobody would see it
    }
    // A spawn outside the map is dropped with its entry.
    PlaceSpawned(object, entry.AppendToCell);
  }
}

void TFBrassmoor::MoveObjects() {
  TObjekt* object = map_->FirstMoving();
  while (object != nullptr) {
    object->Physics(map_->Tiles);
    const TMoveOutcome outcome = map_->Move(*object, graphics_->TileSize);
    // Only now: Move may have destroyed other moving objects.
    TObjekt* next = TMap::NextMoving(*object);
    if (outcome == TMoveOutcome::Stop) {
      map_->RemoveMoving(*object);
    } else if (outcome == TMoveOutcome::Destroyed) {
      map_->DestroyObject(*object);
    }
    object = next;
  }
}
