/*
 * Drives the crop, wallpaper, resize and rotate dialogs on a real display with clicks, drags,
 * scrolling and key presses, and checks the choice that comes back. A dialog test wraps the
 * dialog's task in an Answer, waits for its widgets to appear, acts on them and pumps the loop
 * until the answer is done; an empty answer means it was cancelled. Pixel checks rest on a picture
 * of one known colour, so picture, scrim and outline can be told apart. Two further tests need no
 * dialog: one compares the crop painter with a stored picture, the other checks the size of a
 * decoded preview.
 */
#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "screen_logic/crop/crop_overlay_geometry.hpp"
#include "ui/features/media_actions/crop/crop_media_dialog.hpp"
#include "ui/features/media_actions/crop/crop_overlay.hpp"
#include "ui/features/media_actions/crop/crop_painter.hpp"
#include "ui/features/media_actions/crop/edit_dialog_parts.hpp"
#include "ui/features/media_actions/crop/resize_media_dialog.hpp"
#include "ui/features/media_actions/crop/rotate_flip_dialog.hpp"
#include "ui/features/media_actions/crop/wallpaper_crop_dialog.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/widgets/component_styles.hpp"
#include "unit/media/image/image_test_support.hpp"

namespace lumarex::testing {
namespace {

// A dialog's answer, collected as its task finishes on the loop.
template <typename T>
class Answer {
 public:
  // Passes state_ to drive() while task_ is being initialised, so state_ has to stay declared
  // before task_. The dialog's task makes progress only as the test pumps the loop.
  explicit Answer(Task<std::optional<T>> task) : task_(drive(std::move(task), state_)) { task_.start(); }
  bool done() const { return state_->done; }
  const std::optional<T>& value() const { return state_->value; }

 private:
  struct State {
    bool done = false;
    std::optional<T> value;
  };
  // A static coroutine that takes its arguments by value, so its frame holds its own share of the
  // state and does not depend on the Answer object. The value is stored before done is set, so
  // done() being true means value() is final.
  static Task<void> drive(Task<std::optional<T>> task, std::shared_ptr<State> state) {
    state->value = co_await std::move(task);
    state->done = true;
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Task<void> task_;
};

class CropDialogsTest : public MediaActionsTest {
 protected:
  // A missing label gives a text that names it, so a comparison fails with a readable message
  // instead of following a null pointer.
  std::string labelText(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label ? label->get_text().raw() : "<no " + name + ">";
  }

  // Waits for the dialog's overlay to have its picture and its size.
  ui::CropOverlay* waitForOverlay() {
    // Looks the overlay up again on every poll, because it appears only once the dialog is built.
    // A scale above 0 means the layout has a size to work with, and the two frames afterwards let
    // the picture be drawn. Returns null if the overlay never came, which callers check.
    ui::CropOverlay* overlay = nullptr;
    EXPECT_TRUE(pumpUntil(
        [&] {
          overlay = findAs<ui::CropOverlay>("crop-overlay");
          return overlay && overlay->get_mapped() && overlay->layout().scale > 0 && overlay->hasPicture();
        },
        10s));
    waitForFrame();
    waitForFrame();
    return overlay;
  }

  // Replaces the entry's text through real key presses.
  void typeInto(const std::string& name, const std::string& keys) {
    // Selects all and deletes first, so empty keys leave an empty entry. Each character goes in as
    // its own key press, so the entry's filtering and length limit act as they do for a user. One
    // byte makes one key, so only ASCII text works.
    auto* entry = findAs<Gtk::Entry>(name);
    ASSERT_NE(entry, nullptr) << name;
    clickWhenReady(name);
    ASSERT_TRUE(pumpUntil([&] { return entry->has_focus(); }));
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    key(GDK_KEY_BackSpace);
    for (char c : keys) key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
    flush();
  }

  // A picture of one light colour, so the scrim shows against it.
  static std::string colouredJpeg(int width, int height) {
    // Stretches one constant pixel over the whole size. 200, 170, 90 is the 0xC8AA5A that the
    // pixel checks expect, within a tolerance because the picture is encoded and scaled on its way
    // to the screen.
    return encodedImage(
        vips::VImage::black(width, height).new_from_image(std::vector<double>{200, 170, 90}).cast(VIPS_FORMAT_UCHAR));
  }

  const std::string jpeg4000 = colouredJpeg(4000, 3000);
};

TEST_F(CropDialogsTest, OneToOnePresetCentresASquareAndCropAnswersIt) {
  Answer<ui::CropMediaChoice> answer(ui::CropMediaDialog::show(key_, {4000, 3000}, jpeg4000, std::nullopt));
  ui::CropOverlay* overlay = waitForOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(labelText("crop-result"), "4000 × 3000 · 4:3");
  checkLooks("crop-dialog");

  clickWhenReady("crop-preset-2");
  ASSERT_TRUE(pumpUntil([&] { return labelText("crop-result") == "3000 × 3000 · 1:1"; })) << labelText("crop-result");
  // The largest square in 4000 × 3000 has side 3000, and (4000 - 3000) / 2 = 500 centres it.
  EXPECT_EQ(overlay->rect(), (CropRect{500, 0, 3000, 3000}));

  // The square is centred on screen: the scrim lies left and right of it.
  waitForFrame();
  const auto fit = overlay->layout();
  const CropRect square = fit.onScreen(overlay->rect());
  const int middleY = int(square.top + square.height / 2);
  Color inside, scrimLeft, scrimRight;
  // Repeats the snapshot until the middle shows the bare picture: its red is 200, but under the
  // scrim only 90, so 150 tells them apart. The scrim probes lie 4 pixels inside the picture's
  // edges.
  ASSERT_TRUE(pumpUntil([&] {
    const auto image = snapshot(overlay);
    inside = pixel(image, int(square.left + square.width / 2), middleY);
    scrimLeft = pixel(image, int(fit.offsetX + 4), middleY);
    scrimRight = pixel(image, int(fit.offsetX + fit.fittedWidth - 4), middleY);
    return inside.red() > 150;
  }));
  EXPECT_LE(colorDistance(inside, Color(0xFFC8AA5A)), 12);
  // The scrim leaves 45 percent of each channel, so 200, 170, 90 become 90, 76, 40 in whole
  // numbers.
  EXPECT_LE(colorDistance(scrimLeft, Color::fromArgb(255, 200 * 45 / 100, 170 * 45 / 100, 90 * 45 / 100)), 12);
  EXPECT_LE(colorDistance(scrimRight, scrimLeft), 2);

  clickWhenReady("crop-reset");
  ASSERT_TRUE(pumpUntil([&] { return labelText("crop-result") == "4000 × 3000 · 4:3"; }));
  clickWhenReady("crop-preset-2");
  clickWhenReady("crop-apply");
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_EQ(answer.value(), (ui::CropMediaChoice{500, 0, 3000, 3000, false}));
}

TEST_F(CropDialogsTest, DraggingACornerBringsItToThePointer) {
  Answer<ui::CropMediaChoice> answer(ui::CropMediaDialog::show(key_, {4000, 3000}, jpeg4000, std::nullopt));
  ui::CropOverlay* overlay = waitForOverlay();
  ASSERT_NE(overlay, nullptr);
  const auto fit = overlay->layout();
  const CropRect before = fit.onScreen(overlay->rect());
  // Grabs one pixel inside the corner. The corner keeps that distance from the pointer, which is
  // why toX + 1 and toY + 1 are expected below.
  const double fromX = before.left + before.width - 1;
  const double fromY = before.top + before.height - 1;
  const double toX = fromX - 120;
  const double toY = fromY - 90;
  drag(*overlay, fromX, fromY, toX, toY, 12);
  ASSERT_TRUE(pumpUntil([&] { return overlay->rect().width < 4000; }));
  waitForFrame();

  const CropRect after = fit.onScreen(overlay->rect());
  EXPECT_NEAR(after.left + after.width, toX + 1, 1.5);
  EXPECT_NEAR(after.top + after.height, toY + 1, 1.5);
  EXPECT_EQ(after.left, before.left);

  // The outline's corner mark sits at the pointer; beyond it is scrim.
  const auto image = snapshot(overlay);
  const Color primary = ui::themeColor(*overlay, "lumarex_primary");
  // The outline is probed 8 pixels back from the corner along the bottom and right edges, then 12
  // pixels outside it diagonally, where the theme's colour must be absent.
  const int cornerX = int(std::lround(after.left + after.width));
  const int cornerY = int(std::lround(after.top + after.height));
  EXPECT_LE(colorDistance(pixel(image, cornerX - 8, cornerY), primary), 40);
  EXPECT_LE(colorDistance(pixel(image, cornerX, cornerY - 8), primary), 40);
  const Color outside = pixel(image, cornerX + 12, cornerY + 12);
  EXPECT_GT(colorDistance(outside, primary), 40);

  clickWhenReady("crop-cancel");
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_FALSE(answer.value());
}

TEST_F(CropDialogsTest, FormatThatCannotBeWrittenForcesANewImage) {
  // The bytes are an ordinary picture; the format name passed last is what ticks and locks the
  // box.
  Answer<ui::CropMediaChoice> answer(ui::CropMediaDialog::show(key_, {400, 300}, encodedImage(400, 300), "HEIC"));
  ASSERT_NE(waitForOverlay(), nullptr);
  auto* box = findAs<Gtk::CheckButton>("crop-into-new");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->get_active());
  EXPECT_FALSE(box->is_sensitive());
  EXPECT_NE(labelText("crop-must-copy-hint").find("HEIC"), std::string::npos);
  clickWhenReady("crop-apply");
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  // Nothing was changed, so the whole picture is the answer, with the flag for a new image set by
  // force.
  EXPECT_EQ(answer.value(), (ui::CropMediaChoice{0, 0, 400, 300, true}));
}

// The crop painter alone on a synthetic gradient, against a stored picture.
TEST_F(CropDialogsTest, CropPainterMatchesItsGolden) {
  constexpr int kWidth = 240, kHeight = 160;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
  auto cr = Cairo::Context::create(surface);
  auto gradient = Cairo::LinearGradient::create(0, 0, kWidth, kHeight);
  gradient->add_color_stop_rgb(0, 0.9, 0.3, 0.1);
  gradient->add_color_stop_rgb(1, 0.1, 0.5, 0.9);
  cr->set_source(gradient);
  cr->paint();
  ui::paintCropFrame(cr, kWidth, kHeight, CropRect{40, 30, 150, 100}, Color(0xFF3F51B5));
  surface->flush();

  const std::filesystem::path golden =
      std::filesystem::path(LUMAREX_SOURCE_DIR) / "tests/ui/features/media_actions/crop/golden/crop_painter.png";
  // With this variable set, the stored picture is written anew and then compared with itself, so
  // such a run checks nothing but the writing and reading.
  if (std::getenv("LUMAREX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(golden.parent_path());
    surface->write_to_png(golden.string());
  }
  auto expected = Cairo::ImageSurface::create_from_png(golden.string());
  ASSERT_EQ(expected->get_width(), kWidth);
  ASSERT_EQ(expected->get_height(), kHeight);
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (colorDistance(pixel(surface, x, y), pixel(expected, x, y)) > 8) ++differing;
  // Small rendering differences are allowed twice: a pixel counts only above a distance of 8, and
  // 38400 / 200 = 192 pixels may count. The actual picture is saved only when the check fails.
  EXPECT_LE(differing, kWidth * kHeight / 200) << savePng(surface, "crop-painter-actual");
}

// A picture over the pixel limit still shows: the dialogs decode only a
// preview, shrunk on load, never the whole picture.
TEST(EditPreview, HugePictureDecodesOnlyADisplaySizePreview) {
  const std::string huge = encodedImage(10000, 9000);
  auto preview = ui::decodeImageSurfaceFromBytes(huge, ui::DecodeBox{ui::kEditPreviewSide, ui::kEditPreviewSide});
  ASSERT_TRUE(preview);
  // The longer side shrinks from 10000 to 2048, and 9000 × 0.2048 = 1843.2 gives the height of
  // 1843.
  EXPECT_EQ(preview->get_width(), 2048);
  EXPECT_EQ(preview->get_height(), 1843);
  EXPECT_FALSE(ui::decodeImageSurfaceFromBytes("not a picture", ui::DecodeBox{64, 64}));
}

TEST_F(CropDialogsTest, WallpaperFrameZoomsWithSliderAndWheel) {
  // The bytes are smaller than the stated 6000 × 4000 but have the same proportions; the limits
  // and the answer follow the stated size.
  Answer<WallpaperCropChoice> answer(
      ui::WallpaperCropDialog::show(key_, {6000, 4000}, colouredJpeg(1200, 800), 1080, 1920));
  Gtk::Scale* slider = nullptr;
  ASSERT_TRUE(pumpUntil(
      [&] {
        slider = findAs<Gtk::Scale>("wallpaper-zoom-slider");
        return slider && slider->get_mapped();
      },
      10s));
  // 6000 / 1920 = 3.125: at that zoom the frame covers 1920 picture pixels, as many as the screen
  // is wide.
  EXPECT_DOUBLE_EQ(slider->get_adjustment()->get_upper(), 3.125);
  // The frame shows the picture once its preview is decoded.
  Gtk::Widget* frame = find("wallpaper-frame");
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(pumpUntil(
      [&] {
        const auto image = snapshot(frame);
        return colorDistance(pixel(image, frame->get_allocated_width() / 2, frame->get_allocated_height() / 2),
                             Color(0xFFC8AA5A)) <= 12;
      },
      10s));
  checkLooks("wallpaper-crop-dialog");

  slider->set_value(1.5);
  ASSERT_TRUE(pumpUntil([&] { return slider->get_accessible()->get_description() == "Zoom 150%"; }));
  waitForFrame();
  // A positive scroll zooms out and a negative one zooms in. Three steps back after two forward
  // end above 1.5, which the width check at the end relies on.
  scroll(*frame, frame->get_allocated_width() / 2.0, frame->get_allocated_height() / 2.0, 2);
  ASSERT_TRUE(pumpUntil([&] { return slider->get_value() < 1.5; })) << slider->get_value();
  scroll(*frame, frame->get_allocated_width() / 2.0, frame->get_allocated_height() / 2.0, -3);
  ASSERT_TRUE(pumpUntil([&] { return slider->get_value() > 1.5; })) << slider->get_value();

  clickWhenReady("wallpaper-apply");
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  ASSERT_TRUE(answer.value());
  EXPECT_NEAR(double(answer.value()->width) / answer.value()->height, 1920.0 / 1080.0, 0.01);
  // Unzoomed, the frame takes the full width of 6000. At 1.5 it would take 4000, and the zoom is
  // now higher, so the answer must be narrower.
  EXPECT_LT(answer.value()->width, 6000 / 1.5);
}

TEST_F(CropDialogsTest, NarrowPictureHasNoZoomSlider) {
  Answer<WallpaperCropChoice> answer(
      ui::WallpaperCropDialog::show(key_, {1000, 800}, encodedImage(1000, 800), 1080, 1920));
  ASSERT_TRUE(pumpUntil([&] { return find("wallpaper-frame") && find("wallpaper-frame")->get_mapped(); }, 10s));
  EXPECT_EQ(find("wallpaper-zoom-slider"), nullptr);
  clickWhenReady("wallpaper-apply");
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  // At 16:9 the full width of 1000 needs 562.5 rows, rounded to 563, and (800 - 563) / 2 = 118.5
  // is rounded to 119. The picture is narrower than 1920, so there is no room to zoom.
  EXPECT_EQ(answer.value(), (WallpaperCropChoice{0, 119, 1000, 563}));
}

TEST_F(CropDialogsTest, ResizeFieldsFollowTheRules) {
  Answer<ui::ResizeMediaChoice> answer(ui::ResizeMediaDialog::show(key_, std::nullopt, {4000, 3000}));
  ASSERT_TRUE(pumpUntil([&] { return find("resize-width") && find("resize-width")->get_mapped(); }));
  checkLooks("resize-dialog");
  auto* width = findAs<Gtk::Entry>("resize-width");
  auto* height = findAs<Gtk::Entry>("resize-height");
  Gtk::Widget* apply = find("resize-apply");
  ASSERT_TRUE(width && height && apply);
  EXPECT_EQ(width->get_max_length(), 7);

  // The rows run in order on the same dialog. An empty or zero width leaves the height alone, so
  // rows three and four still expect the 751 of row two (1001 × 0.75 = 750.75). Non-digits are
  // dropped, and the eighth digit is cut by the length limit: 1234567 × 0.75 = 925925.25 gives
  // 925925.
  struct Case {
    const char* typed;
    const char* width;
    const char* height;
    bool valid;
  } cases[] = {
      {"1000", "1000", "750", true}, {"1001", "1001", "751", true},    {"", "", "751", false},
      {"0", "0", "751", false},      {"12a-b34", "1234", "926", true}, {"12345678", "1234567", "925925", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    typeInto("resize-width", c.typed);
    ASSERT_TRUE(pumpUntil([&] { return width->get_text() == c.width && height->get_text() == c.height; }))
        << width->get_text() << " / " << height->get_text();
    EXPECT_EQ(apply->is_sensitive(), c.valid);
  }

  // Free proportions: an enlarging size warns; turning them on again makes
  // the height follow the width.
  clickWhenReady("resize-keep-aspect");
  // A width of 5000 exceeds the picture's 4000 and brings up the hint even though the height is
  // only 10. Locking the proportions again keeps the width and works out the height: 5000 × 0.75 =
  // 3750.
  typeInto("resize-width", "5000");
  typeInto("resize-height", "10");
  ASSERT_TRUE(pumpUntil([&] { return find("resize-enlarging-hint")->get_visible(); }));
  EXPECT_EQ(width->get_text(), "5000");
  clickWhenReady("resize-keep-aspect");
  ASSERT_TRUE(pumpUntil([&] { return height->get_text() == "3750"; })) << height->get_text();
  typeInto("resize-width", "400");
  ASSERT_TRUE(pumpUntil([&] { return !find("resize-enlarging-hint")->get_visible(); }));
  clickWhenReady("resize-apply");
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_EQ(answer.value(), (ui::ResizeMediaChoice{400, 300, false}));
}

TEST_F(CropDialogsTest, RotateFlipAnswersOnASingleClick) {
  {
    Answer<ui::RotateFlipChoice> answer(ui::RotateFlipDialog::show(key_, std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return find("rotate-flip flipVertical") != nullptr; }));
    checkLooks("rotate-flip-dialog");
    // The box has to be ticked first, because the click on a transform answers at once and there
    // is no separate apply step.
    clickWhenReady("rotate-flip-into-new");
    clickWhenReady("rotate-flip flipVertical");
    ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
    EXPECT_EQ(answer.value(), (ui::RotateFlipChoice{MediaTransform::flipVertical, true}));
  }
  // The block above has ended the first answer before this dialog opens, so the widget names
  // looked up below belong to this one.
  Answer<ui::RotateFlipChoice> forced(ui::RotateFlipDialog::show(key_, "HEIC"));
  ASSERT_TRUE(pumpUntil([&] { return find("rotate-flip rotateLeft") != nullptr; }));
  auto* box = findAs<Gtk::CheckButton>("rotate-flip-into-new");
  EXPECT_TRUE(box->get_active());
  EXPECT_FALSE(box->is_sensitive());
  EXPECT_NE(labelText("rotate-flip-hint").find("HEIC"), std::string::npos);
  clickWhenReady("rotate-flip rotateLeft");
  ASSERT_TRUE(pumpUntil([&] { return forced.done(); }));
  // The flag is true although the box was never clicked: the format name alone forces a new image.
  EXPECT_EQ(forced.value(), (ui::RotateFlipChoice{MediaTransform::rotateLeft, true}));
}

}  // namespace
}  // namespace lumarex::testing
