// The helper thread that unpacks the roof and object layers ahead.
#include "content/LayersAheadU.h"

#include <exception>
#include <system_error>
#include <utility>

#include "content/TileRowsU.h"

TLayersAhead::TLayersAhead(const std::filesystem::path& roof, int32_t width, int32_t height,
                           const std::filesystem::path& objects) {
  // With both layers left out no thread starts, and both futures stay invalid.
  if (roof.empty() && objects.empty()) return;
  if (!roof.empty()) roof_ = roofPromise_.get_future();
  // Futures are fetched before the thread exists, so the helper never races with this.
  if (!objects.empty()) objects_ = objectsPromise_.get_future();
  try {
    worker_ = std::jthread([this, roof, width, height, objects](std::stop_token stop) {
      Work(stop, roof, width, height, objects);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the loader unpacks both layers in their turn.
    roof_ = {};
    // Empty futures make HasRoof and HasObjects false, sending both layers down the loader's own
    // path.
    objects_ = {};
  }
}

TLayersAhead::~TLayersAhead() {
  if (worker_.joinable()) {
    // A stop only keeps the object layer from starting; a roof unpack already under way runs to
    // its end.
    worker_.request_stop();
    worker_.join();
  }
}

void TLayersAhead::WaitForRoofRow(int32_t row) const {
  for (int32_t done = roofRows_.load(std::memory_order_acquire); done <= row;
       done = roofRows_.load(std::memory_order_acquire)) {
    // wait returns once the value differs from done; the loop then rereads it and keeps waiting
    // while the row is still ahead.
    roofRows_.wait(done, std::memory_order_acquire);
  }
}

void TLayersAhead::Work(std::stop_token stop, std::filesystem::path roof, int32_t width,
                        int32_t height, std::filesystem::path objects) {
  if (!roof.empty()) {
    try {
      roofPromise_.set_value(
          UnpackTileRows<TRoofTile>(roof, width, height, "Roof layer", [this](int32_t rows) {
            roofRows_.store(rows, std::memory_order_release);
            roofRows_.notify_all();
          }));
    } catch (...) {
      roofPromise_.set_exception(std::current_exception());
    }
    // Set even after a failure: kRoofEnded exceeds every row, so waiters are released and meet the
    // error in TakeRoof.
    roofRows_.store(kRoofEnded, std::memory_order_release);
    roofRows_.notify_all();
  }
  // A stop requested during the roof leaves the object promise unset.
  if (objects.empty() || stop.stop_requested()) return;
  try {
    objectsPromise_.set_value(std::make_unique<TLayerContent>(objects));
  } catch (...) {
    objectsPromise_.set_exception(std::current_exception());
  }
}
