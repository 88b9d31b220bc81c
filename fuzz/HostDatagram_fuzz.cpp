// libFuzzer target: sequences of datagrams from trusted and foreign sources,
// with network ticks between them, against the host side of HandleDatagram.
// Input: chunks of [control][length low][length high][bytes]; the control
// byte picks the source (or a tick instead of a datagram). Every player file
// the host touches must lie in Players/.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "net/NetworkU.h"
#include "shell/HandleDatagramU.h"
#include "shell/HostSessionU.h"

namespace {

namespace fs = std::filesystem;

// Sends nothing: it aborts if a datagram is longer than the network buffer or if the host last set
// by SetRemote does not parse as a dotted quad. Receive never yields data, so only the datagrams
// the fuzz loop hands to HandleDatagram ever arrive.
class NullEndpoint final : public platform::UdpEndpoint {
 public:
  bool Bind(uint16_t, std::string&) override { return true; }
  uint16_t LocalPort() const override { return 1910; }
  void SetRemote(const std::string& host, uint16_t) override { remote_ = host; }
  void Send(const uint8_t*, size_t length) override {
    if (length > TNetwork::kBufferSize || !platform::ParseDottedQuad(remote_)) std::abort();
  }
  std::optional<size_t> Receive(uint8_t*, size_t, platform::DatagramSource&) override {
    return std::nullopt;
  }
  int Descriptor() const override { return -1; }

 private:
  std::string remote_;
};

// What lives across inputs: building a host map with its million-ID pool
// for every input would drown the fuzzer.
struct World {
  // Clears any folder left by an earlier process with the same pid, makes Players/, and writes
  // Default.plr from a prototype player standing at cell 4,4.
  World()
      : map(true), dir(fs::temp_directory_path() / ("bm_host_fuzz_" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir / "Players");
    map.SetSize(24, 24);
    map.MapReady = true;
    TPlayer prototype;
    prototype.SetName("Default");
    prototype.CellX = prototype.CellY = 4;
    Save(dir / "Players" / "Default.plr", &prototype);
  }

  // Lexical comparison: any path with further folders, "." or ".." parts gets a different parent
  // and stops the run.
  void CheckPath(const fs::path& path) const {
    if (path.parent_path() != dir / "Players") std::abort();
  }

  // The file is truncated before the null check, so a null player leaves an empty file; otherwise
  // exactly kRecordSize bytes are written.
  static void Save(const fs::path& path, const TPlayer* player) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (player == nullptr) return;
    uint8_t bytes[TPlayer::kRecordSize] = {};
    int32_t position = 0;
    player->WriteFileRecord(bytes, position);
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }

  // A missing file leaves player unchanged, and a file shorter than one record throws. An existing
  // player is taken out of the map, with ownership returned by Remove, so that it can be
  // reinserted at the cell its record gives. A null player gets a new TPlayer, and the caller's
  // pointer then refers to it. Cells outside the map are reset to 1,1 before insertion.
  void Load(const fs::path& path, TPlayer*& player) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.size() < TPlayer::kRecordSize) throw std::runtime_error("short player file");
    std::unique_ptr<TObjekt> owned;
    if (player != nullptr) {
      owned = map.Remove(*player);
    } else {
      owned = std::make_unique<TPlayer>();
      player = static_cast<TPlayer*>(owned.get());
    }
    int32_t position = 0;
    player->ReadRecord(bytes, position);
    if (!map.CellInside(player->CellX, player->CellY)) player->CellX = player->CellY = 1;
    map.Insert(owned);
  }

  TNetServices Services() {
    TNetServices s;
    s.addChat = [](const std::string&, const std::string&, uint32_t, uint32_t) {};
    s.mapName = [] { return std::string("Town"); };
    s.loadPlayerFile = [this](const fs::path& path, TPlayer*& player) {
      CheckPath(path);
      Load(path, player);
    };
    // saves counts over the whole process, so only the first 499 saves write a file.
    s.savePlayerFile = [this](const fs::path& path, const TPlayer* player) {
      CheckPath(path);
      // Keep the folder small; the account logic runs either way.
      if (++saves < 500) Save(path, player);
    };
    // Opens when the password is shorter than two characters or its first byte equals field[0],
    // and asks for a rehash only when field[0] is nonzero. For example, with field[0] = 'a', "ab"
    // opens and is rehashed and "b" opens because it is short, while "bc" is refused.
    s.checkCredential = [](const TPasswordField& field, std::string_view password) {
      TCredentialCheck check;
      check.Opens = password.size() < 2 || field[0] == static_cast<uint8_t>(password[0]);
      if (check.Opens && field[0] != 0) {
        TPasswordField hashed{};
        hashed[1] = 1;
        check.Rehashed = hashed;
      }
      return check;
    };
    // Stores only the password's first byte, so checkCredential can match it later.
    s.makeCredential = [](std::string_view password) {
      TPasswordField field{};
      if (!password.empty()) field[0] = static_cast<uint8_t>(password[0]);
      return field;
    };
    s.dayTime = [] { return 43200u; };
    return s;
  }

  TMap map;
  fs::path dir;
  int saves = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

struct Source {
  const char* host;
  uint16_t port;
};
// Indexed by the low two bits of the control byte; value 3 means a tick, so only these three are
// used. They give a second host and a second port for the first host.
constexpr Source kSources[] = {{"10.0.0.1", 5000}, {"10.0.0.2", 5000}, {"10.0.0.1", 5001}};

// Frees every object cell by cell: the map's own sweep also walks its
// million-entry ID table, which would cost more than the input itself.
void ClearObjects(TMap& map) {
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      while (TObjekt* object = map.CellHead(x, y)) map.DestroyObject(*object);
    }
  }
  // Catches objects that remain without being in any cell.
  if (map.ObjectCount() != 0) map.DestroyAllObjects();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  ClearObjects(world.map);
  // Four registered items on row 3, columns 2 to 5, so that every input starts with the same
  // objects.
  for (int i = 0; i < 4; ++i) {
    auto item = std::make_unique<TItem>();
    item->CellX = static_cast<uint16_t>(2 + i);
    item->CellY = 3;
    world.map.RegisterObject(*item);
    std::unique_ptr<TObjekt> owned = std::move(item);
    world.map.Insert(owned);
  }

  TGameState state;
  state.NetMode = state.ServerMode = true;
  state.Folders = platform::GameFolders::AllIn(world.dir);
  // Bit 0 of the first byte picks dedicated mode, bit 3 turns login limits off, and bits 1-2 set
  // MaxPlayers: 0 gives 1024, otherwise 2 plus their value, e.g. modes = 6 gives 2 + 3 = 5.
  const uint8_t modes = size > 0 ? data[0] : 0;
  state.DedicatedMode = (modes & 1) != 0;
  state.NetLogEnabled = false;
  state.Options.LoginLimits = (modes & 8) == 0;
  state.MaxPlayers = static_cast<uint16_t>((modes & 6) == 0 ? 1024 : 2 + ((modes >> 1) & 3));
  // A non-dedicated host holds slot 0 for its own player, so SlotCount starts at 1.
  if (!state.DedicatedMode) {
    state.ClientSlots[0] = std::make_unique<TNetObjCont>();
    state.SlotCount = 1;
    auto player = std::make_unique<TPlayer>();
    player->CellX = player->CellY = 5;
    state.ClientSlots[0]->Player = player.get();
    std::unique_ptr<TObjekt> owned = std::move(player);
    world.map.Insert(owned);
  }

  TNetwork network(true, 1910, 4096, 4096, std::make_unique<NullEndpoint>());
  THostSession host(state, network, world.map, world.Services());
  const TNetSessions sessions{&host, nullptr};

  size_t at = size > 0 ? 1 : 0;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    // The length is capped at the bytes left, e.g. a header of 500 with 10 bytes remaining gives
    // 10.
    const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    at += 3;
    if ((control & 3) == 3) {
      host.NetworkTick();
    } else {
      std::copy_n(data + at, std::min(length, TNetwork::kBufferSize), network.Buffer.begin());
      TReceivedDatagram datagram;
      datagram.Length = length;
      datagram.Host = kSources[control & 3].host;
      datagram.Port = kSources[control & 3].port;
      HandleDatagram(state, network, sessions, datagram);
      // Most logins end before the next datagram; some stay running past it.
      if ((control & 8) == 0) host.SettleLogins();
      // Bit 2 adds a tick right after the datagram.
      if (control & 4) host.NetworkTick();
    }
    at += length;
  }

  // Settles any logins still running, so the counts checked below are final.
  host.SettleLogins();
  // The tables stay whole whatever arrived.
  int32_t occupied = 0;
  for (const auto& slot : state.ClientSlots) occupied += slot != nullptr;
  if (occupied != state.SlotCount) std::abort();
  if (state.SlotCount + host.QueueLength() > static_cast<int32_t>(kMaxClientSlots)) std::abort();
  return 0;
}
