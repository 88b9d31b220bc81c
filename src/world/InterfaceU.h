// The widget manager: the widgets on screen at their positions, mouse routing
// and dragging, the I key that shows and hides them all, and the player's
// inventory and status bar.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "world/ObjectU.h"

// One placed widget.
class TInterfaceEntry {
 public:
  // The widget, or nullptr once a widget the interface does not own has been
  // freed by its owner (such an entry is passed over).
  TObjekt* Widget() const { return owned_ ? owned_.get() : borrowed_.Get(); }
  bool Owned() const { return owned_ != nullptr; }

  uint8_t Tag = 0;  // the caller's mark: 255 inventory, 23 status bar
  uint16_t X = 0;   // screen position of the top-left corner
  uint16_t Y = 0;
  bool Visible = true;
  bool Dragging = false;

 private:
  friend class TInterface;
  std::unique_ptr<TObjekt> owned_;
  TObjektRef<TObjekt> borrowed_;
};

class TInterface {
 public:
  // The screen widgets are kept inside while dragged.
  static constexpr int32_t kScreenWidth = 1024;
  static constexpr int32_t kScreenHeight = 768;
  // Clicks into this top-left area never reach the game while the interface
  // is shown.
  static constexpr int32_t kAreaRight = 490;
  static constexpr int32_t kAreaBottom = 190;
  // Virtual-key code of the I key.
  static constexpr uint16_t kToggleKey = 73;
  // Event code of a mouse movement; button codes lie below it.
  static constexpr uint16_t kMouseMove = 10;

  TInterface() = default;
  ~TInterface() { Destroy(); }
  TInterface(const TInterface&) = delete;
  TInterface& operator=(const TInterface&) = delete;

  // Places a widget owned elsewhere (the player's inventory) as the newest
  // entry; the interface never frees it.
  TInterfaceEntry& Add(TObjekt& widget, uint8_t tag, uint16_t x, uint16_t y, bool visible);
  // Places a widget the interface owns and frees in Destroy.
  TInterfaceEntry& Add(std::unique_ptr<TObjekt> widget, uint8_t tag, uint16_t x, uint16_t y,
                       bool visible);

  // Animate of every widget, newest entry first. Widgets draw no random
  // numbers; the generator is passed on because Animate takes one.
  void AnimateAll(TGameTime time, TRandom& random);

  // A key (mouse false; code = virtual key) or mouse event (code 0, 1, 2 for
  // the left, right and middle button with X, Y the point; code 10 for a
  // movement with X, Y the change). True when the interface took it and the
  // game must not see it.
  bool HandleEvent(bool released, bool mouse, int32_t x, int32_t y, uint16_t code);

  // Frees the owned widgets and forgets every entry.
  void Destroy();
  // Takes out every entry with this tag, freeing the owned widgets among them.
  void RemoveTagged(uint8_t tag);

  // Newest entry first: the order widgets are drawn in, so the oldest lies
  // on top.
  const std::list<TInterfaceEntry>& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }

  bool ShowInterface = true;
  // Handed to a widget's HandleInput; between events every entry is 0.
  TActionStates States{};

 private:
  bool HandleMouse(bool released, int32_t x, int32_t y, uint16_t code);
  bool RouteButton(TInterfaceEntry& entry, TObjekt& widget, bool released, int32_t x, int32_t y,
                   uint16_t code);
  static void Drag(TInterfaceEntry& entry, const TObjekt& widget, int32_t dx, int32_t dy);

  std::list<TInterfaceEntry> entries_;  // front = Head (newest), back = Tail
};

class TPlayer;

// Gives the local player its widgets: its inventory at (10, 64), not owned,
// tag 255, and a new status bar on its health and stamina at (10, 10), owned,
// tag 23.
void AttachPlayerHud(TInterface& ui, TPlayer& player);
// Takes those two widgets out again, before the player goes away.
void DetachPlayerHud(TInterface& ui);
