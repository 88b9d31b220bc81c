#include "platform/headless/NullGraphicsDevice.h"

#include <filesystem>

namespace platform {
namespace {

class NullTexture final : public Texture {
 public:
  int32_t Width() const override { return 0; }
  int32_t Height() const override { return 0; }
};

}  // namespace

std::unique_ptr<Texture> NullGraphicsDevice::CreateTextureFromFile(const std::string& path,
                                                                   uint32_t, std::string& error) {
  // Without pixels there is nothing to decode, but a missing file still fails
  // as it would on a real device.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "cannot open " + path;
    return nullptr;
  }
  return std::make_unique<NullTexture>();
}

}  // namespace platform
