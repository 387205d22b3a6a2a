/*
 * Checks what the media information dialog shows and how tags are edited, first as plain functions
 * and then through the open dialogs. The summary rows are built from an item's record plus details
 * that may not have arrived yet, and the tests look rows up by their English label. The dialog
 * tests start a coroutine that awaits the dialog, pump the UI until named widgets appear, and act
 * on them as a user would. The tag editor's rules are tested without any widget, so the dialog
 * test only has to show that keys, chips and the save button lead to them.
 */
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <cstdlib>

#include "services/media_details/local_media_details_loader.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/features/media_actions/media_info_dialog.hpp"
#include "ui/features/media_actions/media_tag_editor.hpp"
#include "ui/features/media_actions/media_tag_editor_dialog.hpp"

namespace lumarex::testing {
namespace {

using ui::MediaInfoDialog;
using ui::MediaTagEditor;

// Answers the first row with the label. A missing row gives \"(none)\", which lets the tests check
// for absence with the same comparison as for a value.
std::string valueOf(const std::vector<ui::MediaInfoEntry>& rows, const std::string& label) {
  for (const auto& row : rows)
    if (row.label == label) return row.value;
  return "(none)";
}

TEST(MediaInfoSummary, FormsTheRowsFromTheDetails) {
  const auto& en = lookupAppLocalizations(Language::en);
  const MediaDateContext dates{"en", 2026, true};
  AlbumMediaItem item;
  item.fileName = "a.jpg";
  item.path = "/p/a.jpg";
  item.sizeBytes = 5;
  // Differs from the ratio in each case below, so a row that kept using the stored ratio once the
  // pixel size is known would fail. The stored size of 5 bytes plays the same part.
  item.aspectRatio = 1.5;
  struct Case {
    std::int64_t width, height, size;
    std::string resolution, ratio, sizeText;
  };
  // The ratio is reduced by the common divisor: 1920 and 1080 share 120, which gives 16:9. The
  // sizes sit on the edges of the units: 1023 stays in bytes, 1024 becomes 1.0 KB, and 10 MB is
  // shown without a decimal.
  const Case cases[] = {
      {1920, 1080, 1023, "1920 x 1080", "16:9 (1.778)", "1023 B"},
      {1, 1, 1024, "1 x 1", "1:1 (1.000)", "1.0 KB"},
      {4000, 3000, 10 * 1024 * 1024, "4000 x 3000", "4:3 (1.333)", "10 MB"},
  };
  for (const auto& c : cases) {
    LocalMediaDetails d;
    d.width = c.width;
    d.height = c.height;
    d.sizeBytes = c.size;
    const auto rows = MediaInfoDialog::buildSummaryEntries(en, dates, item, d);
    EXPECT_EQ(valueOf(rows, "Resolution"), c.resolution);
    EXPECT_EQ(valueOf(rows, "Aspect ratio"), c.ratio);
    EXPECT_EQ(valueOf(rows, "Size"), c.sizeText);
  }
  // Before the details: the record's facts, the stored ratio alone.
  const auto waiting = MediaInfoDialog::buildSummaryEntries(en, dates, item, std::nullopt);
  EXPECT_EQ(valueOf(waiting, "Name"), "a.jpg");
  EXPECT_EQ(valueOf(waiting, "Size"), "5 B");
  EXPECT_EQ(valueOf(waiting, "Aspect ratio"), "1.500");
  // Without details there is no pixel size, so the row is left out rather than shown empty.
  EXPECT_EQ(valueOf(waiting, "Resolution"), "(none)");
}

TEST(MediaInfoSummary, AVideoShowsItsDurationAndNeverADateTaken) {
  const auto& en = lookupAppLocalizations(Language::en);
  AlbumMediaItem video;
  video.type = AlbumMediaType::video;
  LocalMediaDetails d;
  // Set on purpose although the item is a video: the row must be missing because of the type, not
  // because the date is.
  d.taken = localtime::Moment(std::chrono::seconds(1'700'000'000));
  // One second apart: 3599 seconds still fit minutes and seconds, while 3600 add the hours part.
  for (const auto& [length, text] :
       {std::pair{std::chrono::seconds(59 * 60 + 59), "59:59"}, std::pair{std::chrono::seconds(3600), "01:00:00"}}) {
    d.duration = length;
    const auto rows = MediaInfoDialog::buildSummaryEntries(en, {"en", 2026, true}, video, d);
    EXPECT_EQ(valueOf(rows, "Duration"), text);
    EXPECT_EQ(valueOf(rows, "Date taken"), "(none)");
    EXPECT_EQ(valueOf(rows, "Type"), "Video");
  }
  AlbumMediaItem picture;
  // The same details on a picture do show the date, which proves that the moment itself is usable.
  EXPECT_NE(valueOf(MediaInfoDialog::buildSummaryEntries(en, {"en", 2026, true}, picture, d), "Date taken"), "(none)");
}

TEST(MediaTagEditorRules, NormalisesEntriesAndSuggestsByPart) {
  // The first list holds the item's own tags, the second the known tags that suggestions are drawn
  // from.
  MediaTagEditor editor({"Beach"}, {"beach", "sea", "peach", "team", "year"});
  // Entered text is trimmed and put in lower case, so this becomes \"beach\". It differs from the
  // stored \"Beach\", which is kept as it was, and so counts as new.
  EXPECT_TRUE(editor.addTag("  Beach "));
  EXPECT_EQ(editor.tags(), (std::vector<std::string>{"Beach", "beach"})) << "a capitalised stored tag stays";
  EXPECT_FALSE(editor.addTag("beach"));
  EXPECT_FALSE(editor.addTag("\ufeffbeach\u00a0")) << "a pasted byte order mark or no-break space is no new tag";
  EXPECT_FALSE(editor.addTag("\vbeach\u0085")) << "nor is a vertical tab or next line";
  EXPECT_FALSE(editor.addTag("   "));
  EXPECT_EQ(editor.tags().size(), 2u);
  // All five known tags contain \"ea\", but \"beach\" is already on the item and is left out. The
  // rest keep the order of the known list.
  EXPECT_EQ(editor.suggestions("ea"), (std::vector<std::string>{"sea", "peach", "team", "year"}));
  EXPECT_EQ(editor.suggestions(" EA "), editor.suggestions("ea"));
  // Blank text is contained in nothing useful, so it offers no tags instead of all of them.
  EXPECT_TRUE(editor.suggestions("  ").empty());
  editor.removeTag("Beach");
  editor.removeTag("beach");
  EXPECT_TRUE(editor.save("").empty()) << "all chips removed saves an empty list";
  EXPECT_EQ(editor.save(" Dunes"), std::vector<std::string>{"dunes"}) << "text not yet entered is saved";
}

class MediaInfoAndTagsTest : public MediaActionsTest {};

// Needs the convert and exiftool commands on the path; if either fails, the test stops here and
// not at a missing row later.
TEST_F(MediaInfoAndTagsTest, TheInfoDialogLoadsItsSectionsOnceOnDemand) {
  const std::string path = library.home + "/src/camera.jpg";
  std::filesystem::create_directories(library.home + "/src");
  ASSERT_EQ(std::system(("convert -size 64x36 xc:#336699 '" + path + "'").c_str()), 0);
  // The single quotes keep the shell from reading <, > and & in the model name, so they reach the
  // file as they are.
  ASSERT_EQ(
      std::system(("exiftool -q -overwrite_original -Make=Lumacam '-Model=<b>&x' -FNumber=2.8 '" + path + "'").c_str()),
      0);
  AlbumMediaItem item;
  item.id = "x::camera.jpg";
  item.path = path;
  item.fileName = "camera.jpg";
  item.sizeBytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  // Counts how often the metadata is really read, whatever the dialog does with the result.
  int sectionLoads = 0;
  auto sections = [&sectionLoads](AlbumMediaItem it) {
    ++sectionLoads;
    return loadLocalMediaMetadataSections(std::move(it));
  };
  bool done = false;
  auto run = [&]() -> Task<void> {
    co_await MediaInfoDialog::show(key_, item, loadLocalMediaSummaryDetails, sections);
    // Reached only when the dialog has closed, so it doubles as the sign that closing ends the
    // awaited call.
    done = true;
  };
  Task<void> task = run();
  task.start();
  ASSERT_TRUE(pumpUntil([&] { return find("media-info-dialog") != nullptr; }));
  // The camera row arrives with the details; markup in a value shows as text.
  ASSERT_TRUE(pumpUntil([&] { return find("media-info-value Resolution") != nullptr; }, 20s));
  // 64 by 36 share a divisor of 4, which gives the 16:9 expected in the ratio row.
  auto* resolution = findAs<Gtk::Label>("media-info-value Resolution");
  EXPECT_EQ(resolution->get_text(), "64 x 36");
  EXPECT_EQ(findAs<Gtk::Label>("media-info-value Aspect ratio")->get_text(), "16:9 (1.778)");
  auto* camera = findAs<Gtk::Label>("media-info-value Camera");
  ASSERT_NE(camera, nullptr);
  EXPECT_NE(camera->get_text().raw().find("<b>&x"), std::string::npos) << camera->get_text();
  EXPECT_TRUE(camera->get_selectable());

  clickWhenReady("media-info-all-metadata");
  ASSERT_TRUE(pumpUntil([&] { return find("media-info-metadata") != nullptr; }, 20s));
  checkLooks("media-info");
  // The same button folds the metadata away and brings it back. The second unfolding must use the
  // sections already loaded, so the counter stays at 1.
  clickWhenReady("media-info-all-metadata");
  ASSERT_TRUE(pumpUntil([&] { return find("media-info-metadata") == nullptr; }));
  clickWhenReady("media-info-all-metadata");
  ASSERT_TRUE(pumpUntil([&] { return find("media-info-metadata") != nullptr; }));
  EXPECT_EQ(sectionLoads, 1);

  clickWhenReady("BaseDialog close");
  ASSERT_TRUE(pumpUntil([&] { return done; }));
}

TEST_F(MediaInfoAndTagsTest, WithoutMetadataExpandingSaysSo) {
  AlbumMediaItem item;
  item.path = write(library.home + "/src/plain.bin", "xx");
  item.fileName = "plain.bin";
  // An empty list is a finished load with nothing found, and it must lead to a text that says so
  // rather than to a blank area.
  auto none = [](AlbumMediaItem) -> Task<std::vector<LocalMediaMetadataSection>> {
    co_return std::vector<LocalMediaMetadataSection>{};
  };
  auto summary = [](AlbumMediaItem) -> Task<LocalMediaDetails> { co_return LocalMediaDetails{}; };
  Task<void> task = MediaInfoDialog::show(key_, item, summary, none);
  task.start();
  ASSERT_TRUE(pumpUntil([&] { return find("media-info-all-metadata") != nullptr; }));
  clickWhenReady("media-info-all-metadata");
  ASSERT_TRUE(pumpUntil([&] { return find("media-info-no-metadata") != nullptr; }));
  checkLooks("media-info-no-metadata");
  clickWhenReady("BaseDialog close");
}

TEST_F(MediaInfoAndTagsTest, TheTagEditorAddsByEnterRemovesByChipAndSavesTheTypedTag) {
  // The outer optional tells that the dialog has answered, the inner one that it was saved.
  std::optional<std::optional<std::vector<std::string>>> answer;
  auto run = [&]() -> Task<void> {
    answer = co_await ui::MediaTagEditorDialog::show(key_, {"Beach"}, {"beach", "sea", "team"});
  };
  Task<void> task = run();
  task.start();
  ASSERT_TRUE(pumpUntil([&] { return find("media-tags-field") != nullptr; }));
  auto* field = findAs<Gtk::Entry>("media-tags-field");
  field->grab_focus();
  field->set_text("  Dunes ");
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return find("media-tag-chip dunes") != nullptr; }));
  EXPECT_EQ(field->get_text(), "");
  // Tag text with markup characters must appear as typed, both in the chip and in the saved list.
  field->set_text("<i>&sun");
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return find("media-tag-chip <i>&sun") != nullptr; }));
  checkLooks("media-tags");
  clickWhenReady("media-tag-remove Beach");
  ASSERT_TRUE(pumpUntil([&] { return find("media-tag-chip Beach") == nullptr; }));
  // Save is clicked without pressing Enter first, so \"Sea\" is still only text in the field. It
  // is put in lower case like the others and comes last.
  field->set_text("Sea");
  clickWhenReady("media-tags-save");
  ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, (std::vector<std::string>{"dunes", "<i>&sun", "sea"}));
}

}  // namespace
}  // namespace lumarex::testing
