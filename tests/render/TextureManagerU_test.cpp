// The texture table, lazy loading and the least-recently-used cache.
#include "render/TextureManagerU.h"

#include <gtest/gtest.h>

#include <system_error>

#include "platform/headless/RecordingGraphicsDevice.h"
#include "render/RenderTestSupport.h"

namespace {

using platform::RecordingGraphicsDevice;
using platform::RecordingTexture;

class TextureManager : public ::testing::Test {
 protected:
  std::unique_ptr<TTextureManager> Make(const std::string& table, uint32_t capacity = 3072) {
    folder_.Write("GFX/TexTable.dat", table);
    return std::make_unique<TTextureManager>(device_, capacity, folder_.File("GFX/TexTable.dat"));
  }
  std::string Path(const std::string& name) const { return folder_.File("GFX/" + name); }
  static std::string NameOf(const platform::Texture* texture) {
    const auto* recorded = dynamic_cast<const RecordingTexture*>(texture);
    return recorded ? std::filesystem::path(recorded->Path()).filename().string() : "";
  }

  TTempFolder folder_;
  RecordingGraphicsDevice device_;
};

TEST_F(TextureManager, LinesSplitAtEveryKindOfBreakAndKeepTheirText) {
  // CR LF, LF and CR all end a line; an empty line keeps its id; a name is
  // taken as written, spaces included; the final break starts no line.
  auto manager = Make("a.png\r\nb.png\n\nc d.png \rlast.bmp\r\n");
  ASSERT_EQ(manager->EntryCount(), 5u);
  EXPECT_EQ(manager->FilePath(0), Path("a.png"));
  EXPECT_EQ(manager->FilePath(1), Path("b.png"));
  EXPECT_EQ(manager->FilePath(2), folder_.File("GFX") + "/");
  EXPECT_EQ(manager->FilePath(3), Path("c d.png "));
  EXPECT_EQ(manager->FilePath(4), Path("last.bmp"));
  EXPECT_EQ(manager->LoadedCount(), 0u);
  EXPECT_EQ(device_.LoadCount(Path("a.png")), 0) << "nothing is read before it is asked for";
}

TEST_F(TextureManager, ATableWithoutFinalBreakKeepsItsLastLine) {
  EXPECT_EQ(Make("a.png\nb.png")->EntryCount(), 2u);
  EXPECT_EQ(Make("")->EntryCount(), 0u);
}

TEST_F(TextureManager, AMissingTableThrowsNamingThePath) {
  try {
    TTextureManager manager(device_, 3, folder_.File("GFX/none.dat"));
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("none.dat"), std::string::npos);
  }
}

TEST_F(TextureManager, AnIdIsLoadedOnceAndThenServedFromTheCache) {
  auto manager = Make(NumberedTable(3));
  const platform::Texture* first = manager->GetTexture(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(NameOf(first), "t1.png");
  EXPECT_EQ(manager->GetTexture(1), first);
  EXPECT_EQ(device_.LoadCount(Path("t1.png")), 1);
  EXPECT_EQ(manager->LoadedCount(), 1u);
}

TEST_F(TextureManager, IdsOutsideTheTableGiveNothingAndChangeNothing) {
  auto manager = Make(NumberedTable(3));
  manager->GetTexture(0);
  for (const int64_t id : {-1LL, 3LL, 65535LL}) {
    EXPECT_EQ(manager->GetTexture(id), nullptr) << id;
  }
  EXPECT_EQ(manager->LoadedCount(), 1u);
  EXPECT_EQ(manager->UseOrder(), std::vector<int32_t>{0});
}

TEST_F(TextureManager, AFailedLoadCountsAsLoadedAndIsNotRetried) {
  auto manager = Make("a.png\n\nc.png\n");
  device_.FailPath(Path("a.png"));
  EXPECT_EQ(manager->GetTexture(0), nullptr);
  EXPECT_EQ(manager->GetTexture(0), nullptr);
  EXPECT_EQ(device_.LoadCount(Path("a.png")), 1);
  // The empty line's path is the folder: no texture, and the next id still
  // names the third line.
  EXPECT_EQ(manager->GetTexture(1), nullptr);
  EXPECT_EQ(NameOf(manager->GetTexture(2)), "c.png");
  EXPECT_EQ(manager->LoadedCount(), 3u);
  EXPECT_TRUE(manager->IsLoaded(0));
}

TEST_F(TextureManager, TheLeastRecentlyUsedTextureIsReleasedAtCapacity) {
  auto manager = Make(NumberedTable(5), 3);
  for (const int id : {0, 1, 2, 0}) manager->GetTexture(id);
  EXPECT_EQ(manager->UseOrder(), (std::vector<int32_t>{0, 2, 1}));
  manager->GetTexture(3);
  // Id 1 was used longest ago (not id 0, used again since).
  EXPECT_EQ(manager->UseOrder(), (std::vector<int32_t>{3, 0, 2}));
  EXPECT_FALSE(manager->IsLoaded(1));
  EXPECT_EQ(manager->LoadedCount(), 3u);
  EXPECT_EQ(device_.LiveTextures(), 3) << "the evicted texture was released";
  // A later request loads it again, and now id 2 goes.
  EXPECT_EQ(NameOf(manager->GetTexture(1)), "t1.png");
  EXPECT_EQ(device_.LoadCount(Path("t1.png")), 2);
  EXPECT_EQ(manager->UseOrder(), (std::vector<int32_t>{1, 3, 0}));
  EXPECT_FALSE(manager->IsLoaded(2));
}

TEST_F(TextureManager, UseOrderFollowsEveryRequestAndMatchesTheCount) {
  auto manager = Make(NumberedTable(6), 4);
  // Requests that hit the head, the tail and the middle of the order.
  const std::vector<int> requests = {0, 1, 2, 3, 3, 0, 2, 4, 1, 5, 0, 0};
  std::vector<int32_t> expected;  // most recent first, at most 4
  for (const int id : requests) {
    manager->GetTexture(id);
    std::erase(expected, id);
    expected.insert(expected.begin(), id);
    if (expected.size() > 4) expected.pop_back();
    ASSERT_EQ(manager->UseOrder(), expected) << "after " << id;
    ASSERT_EQ(manager->LoadedCount(), expected.size());
  }
  EXPECT_EQ(device_.LiveTextures(), 4);
}

TEST_F(TextureManager, DestroyingTheManagerReleasesEveryTexture) {
  {
    auto manager = Make(NumberedTable(3));
    for (int id = 0; id < 3; ++id) manager->GetTexture(id);
    EXPECT_EQ(device_.LiveTextures(), 3);
  }
  EXPECT_EQ(device_.LiveTextures(), 0);
}

}  // namespace
