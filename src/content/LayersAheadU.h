// The roof and object layers of a map load, unpacked on a helper thread while
// the loader unpacks the ground, so that two cores share the unpacking. Each
// result, or the error that ended it, is handed over when the loader comes to
// that layer: errors surface in the order of a load done layer by layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "content/LayerContentU.h"
#include "world/MapTiles.h"

class TLayersAhead {
 public:
  // An empty path leaves that layer out. The roof is unpacked into width x
  // height tiles, so only a roof CanUnpackTilesInPlace may be given.
  TLayersAhead(const std::filesystem::path& roof, int32_t width, int32_t height,
               const std::filesystem::path& objects);
  // Waits for the helper; a layer not begun yet is not begun any more.
  ~TLayersAhead();
  TLayersAhead(const TLayersAhead&) = delete;
  TLayersAhead& operator=(const TLayersAhead&) = delete;

  // False when the layer was left out, or no thread could be had for it.
  bool HasRoof() const { return roof_.valid(); }
  bool HasObjects() const { return objects_.valid(); }

  // Waits until row `row` of the roof is unpacked or the roof has ended.
  void WaitForRoofRow(int32_t row) const;
  // Wait for the layer and hand it over, or raise its error. Once each.
  std::vector<TRoofTile> TakeRoof() { return roof_.get(); }
  std::unique_ptr<TLayerContent> TakeObjects() { return objects_.get(); }

 private:
  static constexpr int32_t kRoofEnded = INT32_MAX;

  void Work(std::stop_token stop, std::filesystem::path roof, int32_t width, int32_t height,
            std::filesystem::path objects);

  std::promise<std::vector<TRoofTile>> roofPromise_;
  std::future<std::vector<TRoofTile>> roof_;
  std::promise<std::unique_ptr<TLayerContent>> objectsPromise_;
  std::future<std::unique_ptr<TLayerContent>> objects_;
  std::atomic<int32_t> roofRows_{0};
  // Last: the helper is stopped and joined before anything it uses goes.
  std::jthread worker_;
};
