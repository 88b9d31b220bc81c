// What the session tests share: an endpoint that records its sends, player
// files and credentials that behave like the game's own (real files in a
// scratch folder, a salted hashed form told apart from the plain form by its
// first byte), a chat recorder and builders for hand-made datagrams.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/NetworkU.h"
#include "platform/headless/RecordingUdpEndpoint.h"
#include "shell/HandleDatagramU.h"
#include "shell/NetSessionServices.h"
#include "world/WorldU.h"

namespace nettest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using RecordingEndpoint = platform::RecordingUdpEndpoint;

struct ChatLine {
  std::string name;
  std::string text;
  uint32_t nameColour;
  uint32_t textColour;
};

// A scratch folder that stands in for the executable's folder.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = "bm_net_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                       std::to_string(reinterpret_cast<uintptr_t>(this));
    for (char& c : leaf) c = c == '/' ? '_' : c;
    path_ = fs::temp_directory_path() / leaf;
    fs::remove_all(path_);
    fs::create_directories(path_ / "Players");
  }
  ~ScratchDir() { fs::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return path_; }
  fs::path Player(const std::string& name) const { return path_ / "Players" / (name + ".plr"); }

 private:
  fs::path path_;
};

// The credential field in a hashed form of the tests' own: 0, format 1,
// 12 bytes of salt, 16 bytes of a keyed FNV hash. A plain field never starts
// with 0 unless it is empty (all zeros).
inline uint64_t Fnv(uint64_t seed, const uint8_t* salt, std::string_view password) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (int i = 0; i < 12; ++i) h = (h ^ salt[i]) * 1099511628211ull;
  for (char c : password) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

inline std::array<uint8_t, 30> HashedField(std::string_view password, uint8_t saltSeed) {
  std::array<uint8_t, 30> field{};
  field[1] = 1;
  for (int i = 0; i < 12; ++i) field[2 + i] = static_cast<uint8_t>(saltSeed * 31 + i * 7 + 1);
  const uint64_t a = Fnv(1, &field[2], password);
  const uint64_t b = Fnv(2, &field[2], password);
  for (int i = 0; i < 8; ++i) {
    field[14 + i] = static_cast<uint8_t>(a >> (8 * i));
    field[22 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  return field;
}

inline bool IsHashedField(const std::array<uint8_t, 30>& field) {
  return field[0] == 0 && field[1] != 0;
}

inline bool FieldOpens(const std::array<uint8_t, 30>& field, std::string_view password) {
  if (IsHashedField(field)) {
    std::array<uint8_t, 30> again = field;
    const uint64_t a = Fnv(1, &field[2], password);
    const uint64_t b = Fnv(2, &field[2], password);
    for (int i = 0; i < 8; ++i) {
      again[14 + i] = static_cast<uint8_t>(a >> (8 * i));
      again[22 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
    return again == field;
  }
  size_t length = 0;
  while (length < field.size() && field[length] != 0) ++length;
  return std::string_view(reinterpret_cast<const char*>(field.data()), length) == password;
}

inline std::array<uint8_t, 30> PlainField(std::string_view password) {
  std::array<uint8_t, 30> field{};
  for (size_t i = 0; i < password.size() && i < field.size(); ++i) field[i] = password[i];
  return field;
}

// Writes a player file: one 123-byte record with the credential.
inline void WritePlayerFile(const fs::path& path, const TPlayer& player) {
  std::array<uint8_t, TPlayer::kRecordSize> bytes{};
  int32_t position = 0;
  player.WriteFileRecord(bytes, position);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::unique_ptr<TPlayer> ReadPlayerFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto player = std::make_unique<TPlayer>();
  int32_t position = 0;
  if (!player->ReadRecord(bytes, position)) return nullptr;
  return player;
}

inline void WritePlayerFile(const fs::path& path, const std::string& name,
                            const std::array<uint8_t, 30>& credential, int cellX = 5,
                            int cellY = 5) {
  TPlayer player;
  player.SetName(name);
  player.Password = credential;
  player.CellX = static_cast<uint16_t>(cellX);
  player.CellY = static_cast<uint16_t>(cellY);
  WritePlayerFile(path, player);
}

// Holds the login workers' checks until the test opens it, so a test can
// look at the host while a check is running.
class WorkerGate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Blocks until count checks wait at the gate.
  void AwaitWaiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// The game's services for one process, with every call the tests watch kept.
struct FakeServices {
  explicit FakeServices(TMap& map) : map(map) {}

  TNetServices Make() {
    TNetServices s;
    s.addChat = [this](const std::string& n, const std::string& t, uint32_t nc, uint32_t tc) {
      chat.push_back({n, t, nc, tc});
    };
    s.mapName = [this] { return mapName; };
    s.loadMap = [this](const std::string& name) {
      mapsLoaded.push_back(name);
      if (name != availableMap) return false;
      map.SetSize(40, 40);
      map.MapReady = true;
      return true;
    };
    s.loadPlayerFile = [this](const fs::path& path, TPlayer*& player) {
      pathsTouched.push_back(path);
      LoadPlayer(path, player);
    };
    s.savePlayerFile = [this](const fs::path& path, const TPlayer* player) {
      pathsTouched.push_back(path);
      ++saves;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      if (player == nullptr) return;
      std::array<uint8_t, TPlayer::kRecordSize> bytes{};
      int32_t position = 0;
      player->WriteFileRecord(bytes, position);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    };
    s.writePlayerFileLater = [this](const fs::path& path, Bytes bytes) {
      laterWrites.push_back(path);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    };
    // Run on the host's login workers: only the atomic counter is shared.
    s.checkCredential = [this](const std::array<uint8_t, 30>& field, std::string_view password) {
      ++checks;
      TCredentialCheck check;
      check.Opens = FieldOpens(field, password);
      if (check.Opens && !IsHashedField(field)) {
        check.Rehashed = HashedField(password, static_cast<uint8_t>(++saltCounter));
      }
      if (gate) gate->Pass();
      return check;
    };
    s.makeCredential = [this](std::string_view password) {
      ++checks;
      if (gate) gate->Pass();
      return HashedField(password, static_cast<uint8_t>(++saltCounter));
    };
    s.dayTime = [this] { return dayTime; };
    s.setDayTime = [this](uint32_t value) { dayTime = value; };
    s.showMessageBox = [this](const std::string& text) { messageBoxes.push_back(text); };
    s.attachPlayerHud = [this](TPlayer& player) { hudPlayers.push_back(&player); };
    s.detachPlayerHud = [this](TPlayer& player) { hudDetached.push_back(&player); };
    s.logError = [this](const std::string& text) { errors.push_back(text); };
    s.now = [this] { return now; };
    return s;
  }

  // Like the game's loader: a missing file changes nothing; the player is
  // created when the reference is empty, taken off the map while it reads,
  // and put back at the end of the list of its cell.
  void LoadPlayer(const fs::path& path, TPlayer*& player) {
    if (!fs::exists(path)) return;
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < TPlayer::kRecordSize) throw std::runtime_error("short player file");
    std::unique_ptr<TObjekt> owned;
    if (player != nullptr) {
      owned = map.Remove(*player);
    } else {
      owned = std::make_unique<TPlayer>();
      player = static_cast<TPlayer*>(owned.get());
    }
    int32_t position = 0;
    if (bytes[0] != kPlayerCode || bytes[1] != 0) throw std::runtime_error("not a player file");
    player->ReadRecord(bytes, position);
    if (!map.CellInside(player->CellX, player->CellY)) player->CellX = player->CellY = 1;
    map.Insert(owned);
  }

  TMap& map;
  std::vector<ChatLine> chat;
  std::string mapName = "Town";
  std::string availableMap = "Town";
  std::vector<std::string> mapsLoaded;
  std::vector<fs::path> pathsTouched;
  int saves = 0;
  std::vector<fs::path> laterWrites;
  std::atomic<int> saltCounter = 0;
  // Password checks and hashes done, and an optional gate they wait at.
  std::atomic<int> checks = 0;
  WorkerGate* gate = nullptr;
  uint32_t dayTime = 0;
  std::vector<std::string> messageBoxes;
  std::vector<TPlayer*> hudPlayers;
  std::vector<TPlayer*> hudDetached;
  std::vector<std::string> errors;
  int64_t now = 0;  // microseconds, moved on by the test
};

// Hands bytes to the real entry for received datagrams, as if they had just
// been read from host:port into the network buffer.
inline void DeliverTo(TGameState& state, TNetwork& network, const TNetSessions& sessions,
                      const Bytes& bytes, const std::string& host, uint16_t port) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), TNetwork::kBufferSize), network.Buffer.begin());
  TReceivedDatagram datagram;
  datagram.Length = bytes.size();
  datagram.Host = host;
  datagram.Port = port;
  HandleDatagram(state, network, sessions, datagram);
}

// Hand-made datagrams.
inline Bytes SlotMessage(uint8_t type, uint16_t slot) {
  return {type, static_cast<uint8_t>(slot), static_cast<uint8_t>(slot >> 8)};
}
inline Bytes KeyMessage(bool down, uint16_t slot, uint8_t action) {
  return {static_cast<uint8_t>(down ? KEY_DOWN : KEY_UP), static_cast<uint8_t>(slot),
          static_cast<uint8_t>(slot >> 8), action};
}
inline Bytes TextMessage(uint8_t type, std::string_view text) {
  Bytes bytes{type};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}
inline Bytes ChatMessage(uint16_t slot, std::string_view text) {
  Bytes bytes = SlotMessage(CHAT, slot);
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}
inline Bytes LoginMessage(uint16_t slot, std::string_view name, std::string_view password) {
  Bytes bytes = SlotMessage(CLIENT_LOGIN, slot);
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  bytes.insert(bytes.end(), password.begin(), password.end());
  return bytes;
}
inline Bytes MaxDownMessage(uint16_t slot, uint32_t budget) {
  Bytes bytes = SlotMessage(CLIENT_MAXDOWN, slot);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(budget >> (8 * i)));
  return bytes;
}
// A message with a header and an object's record after it.
inline Bytes RecordMessage(Bytes header, const TObjekt& object) {
  const size_t at = header.size();
  header.resize(at + static_cast<size_t>(object.RecordSize));
  int32_t position = static_cast<int32_t>(at);
  object.WriteRecord(header, position);
  header.resize(static_cast<size_t>(position));
  return header;
}
inline std::string Text(const Bytes& bytes, size_t from) {
  return from < bytes.size()
             ? std::string(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end())
             : std::string();
}
inline uint16_t U16(const Bytes& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Puts a player on the map and into a slot record.
inline TPlayer* PlacePlayer(TMap& map, TNetObjCont& record, const std::string& name, int cellX,
                            int cellY) {
  auto player = std::make_unique<TPlayer>();
  player->SetName(name);
  player->CellX = static_cast<uint16_t>(cellX);
  player->CellY = static_cast<uint16_t>(cellY);
  TPlayer* raw = player.get();
  std::unique_ptr<TObjekt> owned = std::move(player);
  if (!map.Insert(owned)) return nullptr;
  record.Player = raw;
  return raw;
}

// Puts a shared object on a host's map under a fresh ID.
template <typename T>
T* PlaceShared(TMap& map, int cellX, int cellY) {
  auto object = std::make_unique<T>();
  object->CellX = static_cast<uint16_t>(cellX);
  object->CellY = static_cast<uint16_t>(cellY);
  object->Replicated = true;
  T* raw = object.get();
  map.RegisterObject(*raw);
  std::unique_ptr<TObjekt> owned = std::move(object);
  map.Insert(owned);
  return raw;
}

}  // namespace nettest
