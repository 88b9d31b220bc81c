// The main form's keyboard and mouse handlers: key actions through the
// binding table, chat typing, and the commands of the game and the editor.
#include <algorithm>
#include <exception>
#include <filesystem>

#include "content/MapFilesU.h"
#include "content/PlayerFilesU.h"
#include "shell/BrassmoorMainU.h"
#include "world/ItemObjekts.h"
#include "world/PlayerObjekt.h"

namespace {

// Action codes of the binding table.
constexpr uint8_t kActionChat = 13;
constexpr uint8_t kActionSaveMap = 8;
constexpr uint8_t kActionReloadMap = 9;
constexpr uint8_t kActionToggleEditor = 21;
constexpr uint8_t kActionGrow = 23;
constexpr uint8_t kActionShrink = 24;
constexpr uint8_t kActionGroundNext = 28;
constexpr uint8_t kActionGroundPrevious = 29;
constexpr uint8_t kActionRoofNext = 30;
constexpr uint8_t kActionRoofPrevious = 31;
constexpr uint8_t kActionSlippery = 33;
constexpr uint8_t kActionItem = 34;
constexpr uint8_t kActionFire = 35;
constexpr uint8_t kActionSavePlayer = 41;
constexpr uint8_t kActionLoadPlayer = 42;
constexpr uint8_t kActionNewPlayer = 44;
constexpr uint8_t kActionSmokeColumn = 50;
constexpr uint8_t kActionDustBurst = 51;
constexpr uint8_t kActionCountKill = 52;

constexpr uint32_t kChatNameColour = 0xFF0000;
constexpr uint32_t kChatTextColour = 0x808080;
constexpr const char* kEditorMap = "Save2";
constexpr const char* kEditorPlayerFile = "VORLAK.plr";

// Offsets in cells of the k-th flame and smoke emitter of a fire.
constexpr int32_t kFireOffsets[5][2] = {{-3, 1}, {3, 1}, {0, 3}, {-2, -2}, {2, -2}};
// Base velocities of the five smoke emitters of a fire.
constexpr float kSmokeVelocities[5][2] = {
    {3.0f, 0.0f}, {-2.5f, -1.5f}, {1.0f, -2.5f}, {1.0f, 2.5f}, {-2.5f, 1.5f}};

}  // namespace

TNetObjCont* TFBrassmoor::LocalSlotRecord() const {
  // A dedicated server's slot 0 belongs to a remote player.
  if (state_.DedicatedMode) return nullptr;
  return state_.ClientSlots[state_.LocalSlot].get();
}

// Ends the splash only while its counter is nonzero, and stores the input that did it in
// introInput_. The press handlers then swallow that input's repeats and the release handlers its
// release, which puts introInput_ back to kNoInput. Returns false without graphics or once the
// intro is over, so the input goes on to the game.
bool TFBrassmoor::EndIntroWith(int32_t input) {
  if (!graphics_ || graphics_->SplashCounter == 0) return false;
  graphics_->SplashCounter = 0;
  introInput_ = input;
  return true;
}

// Compares before assigning, so the HUD is detached and reattached only when the slot's player
// really changes. Setting null detaches without attaching, and setting the same player again
// leaves the HUD alone.
void TFBrassmoor::SetLocalPlayer(TNetObjCont& local, TPlayer* player) {
  const bool changed = local.Player.Get() != player;
  local.Player = player;
  if (!changed || !interface_) return;
  DetachPlayerHud(*interface_);
  if (player != nullptr) AttachPlayerHud(*interface_, *player);
}

// Does nothing without a local slot, so a dedicated server records no local keys. On a host or a
// single game the slot's key flag is set at once and, when hosting, sent on to the peers.
void TFBrassmoor::RecordAction(uint8_t action, bool pressed) {
  TNetObjCont* local = LocalSlotRecord();
  if (local == nullptr) return;
  if (clientSession_) {
    // A client's state changes only when the host relays the change back, so
    // every peer sees the changes in the host's order.
    clientSession_->SendKey(action, pressed);
    return;
  }
  local->Keys[action] = pressed ? 1 : 0;
  if (hostSession_) hostSession_->SendKeyToPeers(action, pressed);
}

void TFBrassmoor::ChatCommand() {
  TChatManager& chat = graphics_->ChatManager();
  // The chat key toggles typing: opening returns at once, and closing with an empty line sends
  // nothing. Only closing with text goes on.
  chat.InputActive = !chat.InputActive;
  if (chat.InputActive || chat.InputLine.empty()) return;
  const std::string line = chat.InputLine;
  // The line is copied and then cleared before sending, so the next opening starts with an empty
  // input.
  chat.InputLine.clear();
  if (clientSession_) {
    // The host shows it and relays it to everyone, the sender included.
    clientSession_->SendChat(line);
    return;
  }
  const TPlayer* player = LocalPlayer();
  // Falls back to the user name when the slot has no player, as after the map reload command has
  // taken it away.
  const std::string name = player != nullptr ? player->NameText() : state_.UserName;
  chat.AddMessage(name, line, kChatNameColour, kChatTextColour, MicrosecondsSinceStart());
  if (hostSession_) hostSession_->SendChatToPeers(line);
}

void TFBrassmoor::OnKeyDown(uint8_t virtualKey) {
  // Escape ends the game whatever else is going on, chat included.
  if (virtualKey == VK_ESCAPE) {
    state_.QuitRequested = true;
    return;
  }
  // The press that ends the intro does nothing else, nor do its repeats.
  if (virtualKey == introInput_ || EndIntroWith(virtualKey)) return;
  TNetObjCont* local = LocalSlotRecord();
  if (local == nullptr || !graphics_) return;
  const uint8_t action = state_.KeyActionTable[virtualKey];
  // Checked before the open-chat test below, so the same key both opens and closes the input.
  if (action == kActionChat) {
    ChatCommand();
    return;
  }
  // While chat is open every other key is typing, handled by OnKeyPress, and reaches neither the
  // widgets nor the game.
  if (graphics_->ChatManager().InputActive) return;
  // A key a widget consumed runs no command and records no action.
  if (interface_->HandleEvent(false, false, 0, 0, virtualKey)) return;
  // Commands run on every key-down, repeats included, unlike the action flag recorded below.
  RunCommand(action);
  // Held keys repeat their key-down; only the first press is an action change.
  local = LocalSlotRecord();  // a command may have replaced the slot's player, never the slot
  if (local != nullptr && local->Keys[action] == 0) RecordAction(action, true);
}

void TFBrassmoor::OnKeyUp(uint8_t virtualKey) {
  // The release of the key that ended the intro is swallowed once and clears the marker, so the
  // next press of that key acts normally.
  if (virtualKey == introInput_) {
    introInput_ = kNoInput;
    return;
  }
  if (LocalSlotRecord() == nullptr || !graphics_) return;
  // A release always reaches the game, even one the chat input or a widget
  // sees: a key held when chat opened must not stay pressed.
  if (!graphics_->ChatManager().InputActive) interface_->HandleEvent(true, false, 0, 0, virtualKey);
  RecordAction(state_.KeyActionTable[virtualKey], false);
}

void TFBrassmoor::OnKeyPress(uint8_t character) {
  if (!graphics_) return;
  TChatManager& chat = graphics_->ChatManager();
  if (!chat.InputActive) return;
  // Codes 0 to 31 are control characters and are never typed. Of them only 8, backspace, is used:
  // it removes the last character and does nothing on an empty line.
  if (character > 31) {
    chat.InputLine.push_back(static_cast<char>(character));
  } else if (character == 8 && !chat.InputLine.empty()) {
    chat.InputLine.pop_back();
  }
}

void TFBrassmoor::OnMouseMove(int32_t x, int32_t y) {
  if (graphics_) graphics_->SetMousePosition(x, y);
  // The widgets get the movement as a difference from the last position rather than the position
  // itself. For example, moving from (100, 50) to (104, 47) passes dx 4 and dy -3.
  const int32_t dx = x - lastMouseX_;
  const int32_t dy = y - lastMouseY_;
  lastMouseX_ = x;
  lastMouseY_ = y;
  if (interface_) interface_->HandleEvent(false, true, dx, dy, 10);
}

namespace {

// The three buttons become codes 0, 1 and 2, used as offsets from kMouseInput for the intro marker
// and, plus one, as binding table indexes; any other value counts as the left button.
uint16_t ButtonCode(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::Left:
      return 0;
    case platform::MouseButton::Right:
      return 1;
    case platform::MouseButton::Middle:
      return 2;
  }
  return 0;
}

}  // namespace

void TFBrassmoor::OnMouseDown(platform::MouseButton button, int32_t x, int32_t y) {
  const uint16_t code = ButtonCode(button);
  // As with keys, the click that ends the intro and any repeat of it before its release do nothing
  // else.
  if (introInput_ == kMouseInput + code || EndIntroWith(kMouseInput + code)) return;
  // Every other press clicks, over a widget or not, player or not.
  if (sound_) sound_->Play(0);
  if (LocalSlotRecord() == nullptr || !interface_) return;
  // Unlike mouse moves, presses give the widgets the absolute position; a press a widget consumed
  // records no action.
  if (interface_->HandleEvent(false, true, x, y, code)) return;
  // Entries 1, 2 and 3 of the binding table are the three buttons.
  RecordAction(state_.KeyActionTable[code + 1], true);
}

void TFBrassmoor::OnMouseUp(platform::MouseButton button, int32_t x, int32_t y) {
  const uint16_t code = ButtonCode(button);
  if (introInput_ == kMouseInput + code) {
    introInput_ = kNoInput;
    return;
  }
  if (LocalSlotRecord() == nullptr || !interface_) return;
  // The widgets see the release (it ends a drag), and so does the game: a
  // button pressed in the open and let go over the HUD must not stay held.
  interface_->HandleEvent(true, true, x, y, code);
  RecordAction(state_.KeyActionTable[code + 1], false);
}

// Any std::exception from a file command becomes a message box, so a missing or damaged file
// leaves the game running; other exception types pass through.
void TFBrassmoor::RunFileCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    services_.window.ShowMessageBox("Brassmoor", error.what());
  }
}

// The file commands and the editor toggle work in any mode. Every other action reaches the editor
// commands only while EditMode is on, and actions with no command end there without effect.
void TFBrassmoor::RunCommand(uint8_t action) {
  const platform::GameFolders& folders = state_.Folders;
  const std::filesystem::path editorPlayer = std::filesystem::path("Players") / kEditorPlayerFile;
  switch (action) {
    case kActionSaveMap:
      RunFileCommand([&] { mapFiles_->SaveMap(folders.data, kEditorMap); });
      return;
    case kActionReloadMap:
      RunFileCommand([&] {
        TNetObjCont* local = LocalSlotRecord();
        if (local != nullptr) {
          TPlayer* player = local->Player.Get();
          // The player is unhooked from the slot and the HUD before its object is destroyed, so
          // neither is left pointing at it.
          SetLocalPlayer(*local, nullptr);
          if (player != nullptr) map_->DestroyObject(*player);
        }
        mapFiles_->LoadMap(MapFolder(kEditorMap), kEditorMap, true, state_.ServerMode);
      });
      return;
    case kActionToggleEditor:
      state_.EditMode = !state_.EditMode;
      return;
    case kActionSavePlayer:
      RunFileCommand([&] { SavePlayerFile(folders.data / editorPlayer, LocalPlayer()); });
      return;
    case kActionLoadPlayer:
      RunFileCommand([&] {
        TNetObjCont* local = LocalSlotRecord();
        if (local == nullptr) return;
        TPlayer* player = local->Player.Get();
        // The file is looked up through folders.Find, while saving writes straight under the data
        // folder.
        LoadPlayerFile(folders.Find(editorPlayer), *map_, player);
        // SetLocalPlayer touches the HUD only if the pointer now differs from the slot's player.
        SetLocalPlayer(*local, player);
      });
      return;
    default:
      if (state_.EditMode) RunEditorCommand(action);
      return;
  }
}

void TFBrassmoor::RunEditorCommand(uint8_t action) {
  // Without a texture manager the count is 0 and lastTexture is also 0, so the next-texture
  // commands stay at 0. With 120 entries, lastTexture is 119, and stepping on from 119 stays at
  // 119.
  const uint32_t textures =
      graphics_->TextureManager() != nullptr ? graphics_->TextureManager()->EntryCount() : 0;
  const uint32_t lastTexture = textures > 0 ? textures - 1 : 0;
  switch (action) {
    case kActionGrow:
      // Each press changes both width and height by 10 cells, passing random_ on to Resize.
      map_->Resize(map_->Width() + 10, map_->Height() + 10, random_);
      return;
    case kActionShrink:
      map_->Resize(map_->Width() - 10, map_->Height() - 10, random_);
      return;
    case kActionGroundNext:
      map_->EditGroundTexture = std::min(map_->EditGroundTexture + 1, lastTexture);
      return;
    case kActionGroundPrevious:
      if (map_->EditGroundTexture > 0) --map_->EditGroundTexture;
      return;
    case kActionRoofNext:
      map_->EditRoofTexture = std::min(map_->EditRoofTexture + 1, lastTexture);
      return;
    case kActionRoofPrevious:
      if (map_->EditRoofTexture > 0) --map_->EditRoofTexture;
      return;
    case kActionSlippery:
      // Marks the ground texture now chosen for editing as slippery.
      map_->MarkSlippery(static_cast<int32_t>(map_->EditGroundTexture));
      return;
    case kActionItem: {
      // The new item sits at the tile and offset under the cursor, at a fixed texture and size,
      // unrotated and opaque.
      const TCursorTile at = graphics_->CursorToTile();
      auto item = std::make_unique<TItem>();
      item->Texture = item->BaseTexture = 83;
      item->Width = item->Height = 16;
      item->Angle = 0;
      item->Alpha = 255;
      item->CellX = at.CellX;
      item->CellY = at.CellY;
      item->OffsetX = at.OffsetX;
      item->OffsetY = at.OffsetY;
      std::unique_ptr<TObjekt> object = std::move(item);
      // Insert's result is not checked, so an item the map refuses is simply dropped.
      map_->Insert(object);
      return;
    }
    case kActionFire:
    case kActionSmokeColumn:
    case kActionDustBurst:
      PlaceEmitters(action);
      return;
    case kActionNewPlayer: {
      TNetObjCont* local = LocalSlotRecord();
      if (local == nullptr) return;
      const TCursorTile at = graphics_->CursorToTile();
      auto player = std::make_unique<TPlayer>();
      player->CellX = at.CellX;
      player->CellY = at.CellY;
      player->OffsetX = at.OffsetX;
      player->OffsetY = at.OffsetY;
      player->Angle = 0;
      player->GiveStandardWeapon();
      // The raw pointer is taken before ownership moves to the map, so the slot can point at the
      // player after a successful insert. If Insert refuses, the slot keeps its old player.
      TPlayer* placed = player.get();
      std::unique_ptr<TObjekt> object = std::move(player);
      // The previous player stays on the map without an owner.
      if (map_->Insert(object)) SetLocalPlayer(*local, placed);
      return;
    }
    // Each counted kill raises max health to kills + 30, capped at 100, and max stamina to 2 ×
    // kills + 30, capped at 200. Health goes up by one, capped at 100. At 4 kills after the
    // increment, max health is 34 and max stamina 38.
    case kActionCountKill: {
      TPlayer* player = LocalPlayer();
      if (player == nullptr) return;
      ++player->Kills;
      player->MaxHealth = static_cast<uint8_t>(std::min<uint32_t>(player->Kills + 30, 100));
      player->MaxStamina = static_cast<uint8_t>(std::min<uint32_t>(2 * player->Kills + 30, 200));
      player->Health = static_cast<uint8_t>(std::min<uint32_t>(player->Health + 1u, 100));
      return;
    }
    default:
      return;
  }
}

void TFBrassmoor::PlaceEmitters(uint8_t action) {
  const TCursorTile at = graphics_->CursorToTile();
  // Sets the fields every emitter shares: the cursor's tile and offset, no rotation, opaque, not
  // moving, not replicated, and common light and damping values.
  auto common = [&](TParticleSource& e) {
    e.CellX = at.CellX;
    e.CellY = at.CellY;
    e.OffsetX = at.OffsetX;
    e.OffsetY = at.OffsetY;
    e.Angle = 0;
    e.Alpha = 255;
    e.WantsToMove = false;
    e.Replicated = false;
    e.LightColour = 0xC03000;
    e.ParticleDamping = 0.999f;
    e.SpeedScale = 1.0f;
  };
  auto place = [&](std::unique_ptr<TParticleSource> emitter) {
    std::unique_ptr<TObjekt> object = std::move(emitter);
    map_->Insert(object);  // a cell outside the map is refused and the emitter dropped
  };
  // The sum is cast back to uint16_t, so a negative cell wraps: cell 1 moved by -3 gives 65534.
  // Such an emitter is dropped if Insert finds it outside the map.
  auto moved = [](uint16_t cell, int32_t by) {
    return static_cast<uint16_t>(static_cast<int32_t>(cell) + by);
  };

  // Flame k and smoke emitter k share the k-th offset from kFireOffsets, so each of the five cells
  // gets one of each. Flames use fixed upward velocities with some randomness; the smoke takes the
  // k-th velocity from kSmokeVelocities with none.
  if (action == kActionFire) {
    // Five flames, then five smoke emitters, around the cursor.
    for (int kind = 0; kind < 2; ++kind) {
      for (int k = 0; k < 5; ++k) {
        auto e = std::make_unique<TParticleSource>();
        common(*e);
        e->CellX = moved(at.CellX, kFireOffsets[k][0]);
        e->CellY = moved(at.CellY, kFireOffsets[k][1]);
        e->Texture = e->BaseTexture = 90;
        e->Width = e->Height = 8;
        e->Ages = true;
        e->Lifetime = 500;
        e->LightRadius = 6;
        e->ParticleTexture = 92;
        e->BaseTurn = -3.0f;
        e->RandomTurn = 6.0f;
        e->ParticleAnimLoop = false;
        e->ParticleAnimDivider = 0;
        e->ParticleAlpha = 64;
        if (kind == 0) {
          e->BurstCount = 2;
          e->Interval = 2;
          e->BaseVelocityX = -0.05f;
          e->BaseVelocityY = -0.7f;
          e->RandomVelocityX = 0.1f;
          e->RandomVelocityY = 0.4f;
          e->ParticleLife = 100;
        } else {
          e->BurstCount = 1;
          e->Interval = 1;
          e->BaseVelocityX = kSmokeVelocities[k][0];
          e->BaseVelocityY = kSmokeVelocities[k][1];
          e->RandomVelocityX = 0;
          e->RandomVelocityY = 0;
          e->ParticleLife = 70;
        }
        e->ParticleLifeRandom = 0;
        place(std::move(e));
      }
    }
    return;
  }

  // Smoke columns and dust bursts are one emitter on the cursor's cell. They set Ages to false and
  // differ in textures, sizes, interval, particle motion and blending.
  auto e = std::make_unique<TParticleSource>();
  common(*e);
  e->VelocityX = e->VelocityY = 0;
  e->Damping = 0.999f;
  e->Ages = false;
  e->Lifetime = 0;
  e->LightRadius = action == kActionSmokeColumn ? 5 : 6;
  e->BurstCount = 1;
  e->ParticleWidth = e->ParticleHeight = 32;
  e->ParticleLayer = 4;
  e->ParticleLifeRandom = 0;
  if (action == kActionSmokeColumn) {
    e->Texture = 96;
    e->BaseTexture = 93;
    e->Width = e->Height = 32;
    e->Interval = 2;
    e->ParticleTexture = 440;
    e->BaseVelocityX = 0.1f;
    e->BaseVelocityY = -0.4f;
    e->RandomVelocityX = e->RandomVelocityY = 0.2f;
    e->BaseTurn = -0.25f;
    e->RandomTurn = 0.5f;
    e->ParticleLife = 160;
    e->ParticleAnimLoop = false;
    e->ParticleAnimDivider = 2;
    e->ParticleAlpha = 16;
    e->ParticleSrcBlend = 5;
    e->ParticleDestBlend = 2;
  } else {
    e->Texture = e->BaseTexture = 58;
    e->Width = e->Height = 64;
    e->Spin = 2.0f;
    e->Interval = 25;
    e->ParticleTexture = 580;
    e->BaseVelocityX = e->BaseVelocityY = -0.3f;
    e->RandomVelocityX = e->RandomVelocityY = 0.6f;
    e->BaseTurn = -3.0f;
    e->RandomTurn = 6.0f;
    e->ParticleLife = 120;
    e->ParticleAnimLoop = true;
    e->ParticleAnimDivider = 30;
    e->ParticleAlpha = 255;
    e->ParticleSrcBlend = 5;
    e->ParticleDestBlend = 6;
  }
  place(std::move(e));
}
