// Widget placement, mouse routing, dragging and the show/hide key.
#include "world/InterfaceU.h"

#include <algorithm>

namespace {

bool Inside(int64_t x, int64_t y, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

}  // namespace

TInterfaceEntry& TInterface::Add(TObjekt& widget, uint8_t tag, uint16_t x, uint16_t y,
                                 bool visible) {
  TInterfaceEntry& entry = entries_.emplace_front();
  entry.borrowed_ = TObjektRef<TObjekt>(&widget);
  entry.Tag = tag;
  entry.X = x;
  entry.Y = y;
  entry.Visible = visible;
  return entry;
}

TInterfaceEntry& TInterface::Add(std::unique_ptr<TObjekt> widget, uint8_t tag, uint16_t x,
                                 uint16_t y, bool visible) {
  TInterfaceEntry& entry = entries_.emplace_front();
  entry.owned_ = std::move(widget);
  entry.Tag = tag;
  entry.X = x;
  entry.Y = y;
  entry.Visible = visible;
  return entry;
}

void TInterface::AnimateAll(TGameTime time, TRandom& random) {
  for (TInterfaceEntry& entry : entries_) {
    TObjekt* widget = entry.Widget();
    if (widget == nullptr) continue;
    // Widgets spawn nothing; whatever one might is dropped with the list.
    TSpawnList spawns;
    widget->Animate(time, spawns, random);
  }
}

bool TInterface::HandleEvent(bool released, bool mouse, int32_t x, int32_t y, uint16_t code) {
  if (mouse) return HandleMouse(released, x, y, code);
  if (code != kToggleKey) return false;
  if (!released) ShowInterface = !ShowInterface;
  return true;
}

bool TInterface::HandleMouse(bool released, int32_t x, int32_t y, uint16_t code) {
  if (released && code < kMouseMove) {
    // A release ends every drag, even one whose widget lies under another
    // widget that takes the release.
    for (TInterfaceEntry& entry : entries_) entry.Dragging = false;
  }
  bool handled = false;
  // The oldest entry lies on top, so it is asked first.
  for (auto it = entries_.rbegin(); it != entries_.rend() && !handled; ++it) {
    TInterfaceEntry& entry = *it;
    TObjekt* widget = entry.Widget();
    if (!entry.Visible || widget == nullptr) continue;
    if (code < kMouseMove) {
      handled = RouteButton(entry, *widget, released, x, y, code);
    } else if (code == kMouseMove && entry.Dragging) {
      Drag(entry, *widget, x, y);
      handled = true;
    }
  }
  if (ShowInterface && Inside(x, y, 0, 0, kAreaRight, kAreaBottom)) handled = true;
  return handled;
}

bool TInterface::RouteButton(TInterfaceEntry& entry, TObjekt& widget, bool released, int32_t x,
                             int32_t y, uint16_t code) {
  if (!Inside(x, y, entry.X, entry.Y, int64_t{entry.X} + widget.Width,
              int64_t{entry.Y} + widget.Height)) {
    return false;
  }
  // The widget sees the left button as action 1, the right as 2, the middle
  // as 3.
  States[code + 1] = 1;
  TSpawnList spawns;
  widget.HandleInput(States, 0, spawns);
  States[code + 1] = 0;
  if (States[kWidgetDragState] != 0) entry.Dragging = !released;
  const bool handled = States[kWidgetPassState] == 0;
  States[kWidgetDragState] = 0;
  States[kWidgetPassState] = 0;
  return handled;
}

void TInterface::Drag(TInterfaceEntry& entry, const TObjekt& widget, int32_t dx, int32_t dy) {
  // Counted wide: a mouse report may be any 32-bit value.
  int64_t newX = int64_t{entry.X} + dx;
  int64_t newY = int64_t{entry.Y} + dy;
  if (newX <= 0) newX = 0;
  if (newY <= 0) newY = 0;
  // The movement is counted once more in the edge test, so a widget moving
  // towards the edge snaps to it one movement early.
  if (newX + widget.Width + dx >= kScreenWidth) newX = kScreenWidth - widget.Width;
  if (newY + widget.Height + dy >= kScreenHeight) newY = kScreenHeight - widget.Height;
  entry.X = static_cast<uint16_t>(newX);
  entry.Y = static_cast<uint16_t>(newY);
}

void TInterface::Destroy() {
  // Owned widgets go with their entries; borrowed ones stay with their owner.
  entries_.clear();
}

void AttachPlayerHud(TInterface& ui, TPlayer& player) {
  if (player.Inventory) ui.Add(*player.Inventory, 255, 10, 64, true);
  auto bar = std::make_unique<TStatusBar>();
  bar->Attach(player, &player.Health, &player.MaxHealth, &player.Stamina, &player.MaxStamina);
  ui.Add(std::move(bar), 23, 10, 10, true);
}

void TInterface::RemoveTagged(uint8_t tag) {
  entries_.remove_if([tag](const TInterfaceEntry& entry) { return entry.Tag == tag; });
}

void DetachPlayerHud(TInterface& ui) {
  ui.RemoveTagged(255);
  ui.RemoveTagged(23);
}
