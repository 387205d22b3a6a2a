/*
 * Checks how a media file's origin is derived from its path. Each row gives a full path, an
 * optional relative path and the expected origin, and classifyMediaOrigin is called once per row.
 * The rows settle which path counts, which folder wins over another, and when the file name
 * decides.
 */
#include "media/metadata/media_origin.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace lumarex::metadata {
namespace {

struct OriginCase {
  std::string path;
  // No value and a blank text are separate cases, though both lead to the full path being used.
  std::optional<std::string> relative;
  MediaOrigin origin;
};
void PrintTo(const OriginCase& c, std::ostream* os) {
  *os << '"' << c.path << "\" / " << (c.relative ? *c.relative : "none") << " -> " << toString(c.origin);
}

class ClassifyMediaOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ClassifyMediaOrigin, ByFoldersThenName) {
  const auto& c = GetParam();
  // The view points into the test parameter, which outlives the call.
  EXPECT_EQ(classifyMediaOrigin(c.path, c.relative ? std::optional<std::string_view>(*c.relative) : std::nullopt),
            c.origin);
}

using enum MediaOrigin;
// A relative path that is not blank replaces the full one, so "a.png" hides the Screenshots folder
// above it. Screenshot folders win over messaging ones, and messaging over camera, in whichever
// order they are nested. Camera folders such as 100ANDRO need exactly three digits, as 1000ANDRO
// shows.
INSTANTIATE_TEST_SUITE_P(
    Paths, ClassifyMediaOrigin,
    ::testing::Values(
        OriginCase{"/p/Album/Screenshots/IMG_0001.PNG", "Screenshots/IMG_0001.PNG", screenshot},
        OriginCase{"/p/DCIM/WhatsApp/x.jpg", std::nullopt, messaging},
        OriginCase{"/p/WhatsApp/DCIM/x.jpg", std::nullopt, messaging},
        OriginCase{"/p/Telegram/Screenshots/a.png", std::nullopt, screenshot},
        OriginCase{"/p/Screenshots/a.png", "a.png", unknown}, OriginCase{"/p/Screenshots/a.png", "  ", screenshot},
        OriginCase{"/p/x/IMG-20240101-WA0001.jpg", std::nullopt, messaging},
        OriginCase{"/p/x/IMG_20240101_120000.jpg", std::nullopt, camera},
        OriginCase{"/p/100ANDRO/a.jpg", std::nullopt, camera}, OriginCase{"/p/1000ANDRO/a.jpg", std::nullopt, unknown},
        OriginCase{"/p/101APPLE/a.jpg", std::nullopt, camera}, OriginCase{"", "", unknown},
        OriginCase{"C:\\Users\\x\\Downloads\\a.jpg", std::nullopt, download},
        OriginCase{"/p//./ Screen Recordings /clip.mp4", std::nullopt, screenRecording},
        OriginCase{"/p/a/Screenshot_2024.png", std::nullopt, screenshot},
        OriginCase{"/p/a/scr_1.png", std::nullopt, screenshot},
        OriginCase{"/p/a/signal-2024-01-02-101010.jpg", std::nullopt, messaging},
        OriginCase{"/p/a/photo_2024-01-02_10-10-10.jpg", std::nullopt, messaging},
        OriginCase{"/p/a/DSCF0001.JPG", std::nullopt, camera}, OriginCase{"/p/a/_MG_1.CR2", std::nullopt, camera},
        OriginCase{"/p/a/holiday.jpg", std::nullopt, unknown},
        OriginCase{"/p/Camera/holiday.jpg", std::nullopt, camera},
        OriginCase{"/p/a/b.jpg", "Bluetooth/b.jpg", download},
        // blank segments are dropped; a segment that is not UTF-8 is lower-cased as ASCII
        OriginCase{"\t/ /Screenshots/a.png", std::nullopt, screenshot},
        OriginCase{"\t/a\xD1/DCIM/x.jpg", std::nullopt, camera}));

TEST(MediaOrigin, TextForm) {
  EXPECT_EQ(toString(MediaOrigin::screenRecording), "MediaOrigin.screenRecording");
}

}  // namespace
}  // namespace lumarex::metadata
