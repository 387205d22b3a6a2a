// The desktop area's wallpaper description over the runner's channel,
// against a fake host: what each answer becomes for the wallpaper service.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/async.hpp"
#include "engine/channels/wallpaper_channel.hpp"
#include "engine/testing/fake_host.hpp"
#include "startup/desktop_area.hpp"

namespace lumarex {
namespace {

namespace channel = engine::wallpaper_channel;

// An answer has three outcomes here: a map gives a description, an empty value gives none without
// throwing, and an error throws.
TEST(WallpaperDescribe, AMapBecomesTheDescriptionAndAnythingElseIsRefused) {
  engine::FakeHost host;
  host.serve(channel::kName, [](const engine::MethodCall& call, engine::MethodResultHandle result) {
    EXPECT_EQ(call.method, channel::kDescribe);
    result.success(engine::Value::map({{channel::kMode, channel::kInAppCrop},
                                       {channel::kScreenWidth, 1920},
                                       {channel::kScreenHeight, 1080.0},
                                       {"extra", engine::Value::list({1, 2})}}));
  });
  const auto description = runUntilComplete(describeWallpaperTargetOverChannel());
  ASSERT_TRUE(description);
  // A list has no counterpart in the description, so its key stays with null instead of being
  // dropped. JSON numbers compare by value, so this does not tell 1080.0 from an integer 1080.
  EXPECT_EQ(*description, (nlohmann::json{{channel::kMode, channel::kInAppCrop},
                                          {channel::kScreenWidth, 1920},
                                          {channel::kScreenHeight, 1080.0},
                                          {"extra", nullptr}}));

  // Serving the same channel name again replaces the handler, so the same call now meets a
  // different answer.
  host.serve(channel::kName,
             [](const engine::MethodCall&, engine::MethodResultHandle result) { result.success(engine::Value()); });
  EXPECT_FALSE(runUntilComplete(describeWallpaperTargetOverChannel()));

  host.serve(channel::kName,
             [](const engine::MethodCall&, engine::MethodResultHandle result) { result.error("no-screen"); });
  EXPECT_THROW(runUntilComplete(describeWallpaperTargetOverChannel()), WallpaperChannelUnavailable);
}

TEST(WallpaperDescribe, AnUnservedChannelMeansNoWallpaper) {
  // The host lives but serves no channel, which ends in the same exception as an error answer.
  engine::FakeHost host;
  EXPECT_THROW(runUntilComplete(describeWallpaperTargetOverChannel()), WallpaperChannelUnavailable);
  const std::filesystem::path support = std::filesystem::temp_directory_path() / "lumarex-wallpaper-describe";
  // The service is given the throwing function itself and turns its exception into the unsupported
  // target, so callers of describe() need not catch it.
  WallpaperService service(&describeWallpaperTargetOverChannel, WallpaperCopies(support));
  EXPECT_EQ(runUntilComplete(service.describe()), kUnsupportedWallpaperTarget);
}

}  // namespace
}  // namespace lumarex
