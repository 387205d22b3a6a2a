// The settings screen in a real window: the wide layout with its category
// list and the narrow one with pushed category pages, the device class the
// per-device pages edit, and every page in English and German, light and
// midnight; the camera album written to the preferences file; and, in the
// started app, theme and language changes applied to the open page in place
// and "Unhide all" bringing hidden albums back to the sidebar.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/app_version.hpp"
#include "fakes/temp_library.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/albums/albums_provider.hpp"
#include "screen_logic/settings/settings_category.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/composition_root.hpp"
#include "startup/start_app.hpp"
#include "storage/instance/app_preferences.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/app/desktop_app_parts.hpp"
#include "ui/app/desktop_startup_ui.hpp"
#include "ui/app/lumarex_app.hpp"
#include "ui/features/settings/settings_option_row.hpp"
#include "ui/screens/account/security/security_settings_section.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/settings/settings_category_content.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/screens/settings/settings_view.hpp"
#include "ui/screens/settings/settings_view_landscape.hpp"
#include "ui/screens/started_app_fixture.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

// Makes `folder` with its parents and puts one 32 by 24 single-colour picture in it as "img.jpg".
// A failed save throws instead of asserting, because a fatal gtest assertion would only return
// from this helper, while the exception ends the whole test.
void writeJpeg(const std::string& folder) {
  std::filesystem::create_directories(folder);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
  // The colour is packed as red, green, blue, alpha. The pixbuf was made without an alpha channel,
  // so the last byte has no effect.
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  const std::string path = folder + "/img.jpg";
  // The first nullptr declines the error details and the second ends the variadic option list,
  // which must be there even when no options are given.
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr);
  // Released before the result is checked, so the pixbuf is freed on the throwing path too.
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error("no jpeg");
}

// Every label text under `widget`, in tree order.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& texts) {
  // A widget's own text goes in before those of its children, so the first entry is the first
  // label met walking down from `widget`.
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectTexts(*child, texts);
  }
}
// Counts `widget` itself as well as what lies below it. Check and toggle buttons derive from
// Gtk::Button in gtkmm, so they count too.
int buttonsUnder(Gtk::Widget& widget) {
  int count = dynamic_cast<Gtk::Button*>(&widget) != nullptr ? 1 : 0;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) count += buttonsUnder(*child);
  }
  return count;
}
// Several tests take `front()` of this result as the text a dropdown or menu entry shows, which
// needs at least one label under `widget`.
std::vector<std::string> textsUnder(Gtk::Widget& widget) {
  std::vector<std::string> texts;
  collectTexts(widget, texts);
  return texts;
}
// The texts of the labels named `name` under `widget`, mapped or not.
void collectNamedTexts(Gtk::Widget& widget, const std::string& name, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_name() == name)
    texts.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectNamedTexts(*child, name, texts);
  }
}

// Shows SettingsView in the fixture's window through a pushed route, so that its back button can
// really leave it. A test that wants its own settings, albums or camera import sets the three
// pointers below before `showSettings`, because the route's builder reads them while it makes the
// screen. After that, tests act by clicking and find widgets by name.
class SettingsScreenTest : public SecurityFixture {
 protected:
  // The settings screen over a page it can go back to, in a window `width`
  // wide.
  void showSettings(int width) {
    showPage([](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto page = std::make_unique<Gtk::Box>();
      page->set_name("page-beneath");
      page->show();
      return page;
    });
    // The window gets its width before the route is pushed, so the screen is first built for the
    // size under test and not for an earlier one.
    resize(width, 900);
    ui::RouteConfig settings;
    settings.name = "/settings";
    settings.build = [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      ui::SettingsScreenServices base = settingsServices();
      // `base` is a local made for this one call, so its security services and version can be
      // moved out. The settings come from the test's override if there is one, otherwise from the
      // fixture.
      ui::SettingsScreenServices services{.security = std::move(base.security),
                                          .settings = settingsOverride ? *settingsOverride : base.settings,
                                          .cameraImportPublished = true,
                                          .albums = albums,
                                          .cameraImport = cameraImport,
                                          .version = std::move(base.version)};
      return std::make_unique<ui::SettingsView>(std::move(services), root_->localeScope());
    };
    // The task is kept in the fixture and not dropped here, because the screen stays open after
    // this function returns.
    pending = nav().push(std::move(settings));
    ASSERT_NE(wait<ui::SettingsView>("SettingsView"), nullptr);
    pumpFor(50ms);
  }
  ui::SettingsView* view() { return findAs<ui::SettingsView>("SettingsView"); }
  // Finds the category page on display without knowing which one it is: the widget's name ends in
  // its category's name, so each category is tried in turn. Null means that no category page
  // exists, which is the normal state of the narrow layout while only the list is showing.
  ui::SettingsCategoryContent* contentNamed() {
    for (SettingsCategory category : kSettingsCategories) {
      if (auto* found = findAs<ui::SettingsCategoryContent>("SettingsCategoryContent " +
                                                            std::string(settingsCategoryName(category))))
        return found;
    }
    return nullptr;
  }
  // Waits for the page of `category` to exist and to be mapped. A widget can be in the tree before
  // it is on screen, and a click or screenshot at that point would miss it. The result is false if
  // the wait ends without success.
  bool shows(SettingsCategory category) {
    return pumpUntil([&] {
      auto* shown = contentNamed();
      return shown != nullptr && shown->category() == category && shown->get_mapped();
    });
  }
  // Goes to a category the way a user does, by clicking its list row, for example
  // "settings-category-albums". It needs the list on screen and ends by waiting for a frame, so
  // that later clicks and snapshots meet the new page as it was laid out.
  void open(SettingsCategory category) {
    pumpFor(30ms);
    auto* row = wait<Gtk::Widget>("settings-category-" + std::string(settingsCategoryName(category)));
    ASSERT_NE(row, nullptr);
    click(*row);
    ASSERT_TRUE(shows(category));
    waitForFrame();
  }
  // A missing label gives "(none)", so a comparison fails with a readable text instead of a null
  // dereference.
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : std::string("(none)");
  }
  // Light and midnight, each in English and German, with a screenshot each.
  void checkLightAndMidnight(const std::string& label) {
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      // The look lives for one turn of the theme loop, so both languages are checked under it
      // before it is destroyed and the next theme's look is made.
      ThemedLook look(palette.build(), DarkPreference::putBack);
      for (const char* language : kEveryLanguage) {
        SCOPED_TRACE(label + " " + language + " " + palette.name);
        root_->localeScope().setLocale(language);
        pumpFor(30ms);
        waitForFrame();
        expectCleanLayout();
        // The file name joins label, language and theme. Callers pass a different label for each
        // state, since a repeated one would give two screenshots the same name.
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    // Callers go on to compare English texts, so the language must be English again whatever the
    // loop set last.
    root_->localeScope().setLocale("en");
    waitForFrame();
  }

  Task<ui::RouteResult> pending;
  // What the next `showSettings` hands the screen beside the fixture's own.
  SettingsProvider* settingsOverride = nullptr;
  AlbumsProvider* albums = nullptr;
  CameraImportPromptSource* cameraImport = nullptr;
};

// Visits each category from the list in one wide window. The page title, the device profile note
// and the layout are checked per category, and the trace names the category that failed.
TEST_F(SettingsScreenTest, WideWindowShowsTheListBesideAppearanceAndEveryPageLaysOut) {
  showSettings(1000);
  ASSERT_NE(view()->landscape(), nullptr);
  EXPECT_EQ(view()->portrait(), nullptr);
  ASSERT_TRUE(shows(SettingsCategory::appearance));
  auto* appearanceRow = findAs<ui::SettingsCategoryListRow>("settings-category-appearance");
  ASSERT_NE(appearanceRow, nullptr);
  // Appearance is open without any click, and its row in the list has to show that selection.
  EXPECT_TRUE(appearanceRow->selected());
  EXPECT_EQ(text("settings-category-title"), "Appearance");
  // The note belongs to pages whose settings are kept per device class. Appearance is not one of
  // them; the loop below checks the rule for the others.
  EXPECT_EQ(find("settings-device-profile-note"), nullptr);
  // All ten categories: the camera import is published.
  for (SettingsCategory category : kSettingsCategories) {
    SCOPED_TRACE(std::string(settingsCategoryName(category)));
    open(category);
    // The expected title is English on each turn only because `checkLightAndMidnight` puts the
    // language back at the end of the turn before.
    EXPECT_EQ(text("settings-category-title"), settingsCategoryTitle(lookupAppLocalizations("en"), category));
    EXPECT_EQ(find("settings-device-profile-note") != nullptr, settingsCategoryEditsDeviceProfile(category));
    if (category == SettingsCategory::mediaViewer) {
      // 1000 wide is the tablet class: rotation, no cutout.
      EXPECT_NE(find("viewer-rotation-mode"), nullptr);
      EXPECT_EQ(find("viewer-cutout-mode"), nullptr);
    }
    checkLightAndMidnight("settings-wide-" + std::string(settingsCategoryName(category)));
  }
  // The security page holds the security section, and its back still works.
  open(SettingsCategory::security);
  EXPECT_NE(wait<ui::SecuritySettingsSection>("SecuritySettingsSection"), nullptr);
  clickNamed("backButtonLabel");
  // Leaving the settings removes the whole view and uncovers the page that `showSettings` put
  // beneath it.
  EXPECT_TRUE(pumpUntil([&] { return find("SettingsView") == nullptr; }));
}

// Opens each category from the list as a page of its own and goes back before the next one, so
// each turn starts from the bare list.
TEST_F(SettingsScreenTest, NarrowWindowListsCategoriesAndPushesEachAsAPage) {
  // The widest window that still gets the narrow layout: at 900 the list and the page stand side
  // by side.
  showSettings(899);
  ASSERT_TRUE(pumpUntil([&] { return view()->portrait() != nullptr; }));
  EXPECT_EQ(view()->landscape(), nullptr);
  EXPECT_EQ(contentNamed(), nullptr);
  for (SettingsCategory category : kSettingsCategories) {
    EXPECT_NE(find("settings-category-" + std::string(settingsCategoryName(category))), nullptr);
  }
  checkLightAndMidnight("settings-narrow-list");
  for (SettingsCategory category : kSettingsCategories) {
    SCOPED_TRACE(std::string(settingsCategoryName(category)));
    clickNamed("settings-category-" + std::string(settingsCategoryName(category)));
    // Both parts are needed: the pushed page has to exist, and the content inside it has to be
    // mapped and of the clicked category.
    ASSERT_TRUE(pumpUntil([&] { return find("SettingsCategoryView") != nullptr && shows(category); }));
    pumpFor(250ms);  // the page transition's end is not observable otherwise
    auto* page = findAs<ui::SettingsCategoryView>("SettingsCategoryView");
    ASSERT_NE(page, nullptr);
    // 899 is the mobile class.
    if (settingsCategoryEditsDeviceProfile(category)) {
      EXPECT_EQ(page->content().device(), DeviceClass::mobile);
      // `rfind` with position 0 tests for a prefix: it returns 0 if the text starts with "Mobile"
      // and npos otherwise, without searching further on.
      EXPECT_EQ(text("settings-device-profile-note").rfind("Mobile", 0), 0u);
    }
    if (category == SettingsCategory::mediaViewer) {
      EXPECT_NE(find("viewer-rotation-mode"), nullptr);
      EXPECT_NE(find("viewer-cutout-mode"), nullptr);
    }
    checkLightAndMidnight("settings-narrow-" + std::string(settingsCategoryName(category)));
    // The search starts at the pushed page, so the click goes to that page's own back label and
    // not to another of the same name elsewhere in the window.
    click(*find("backButtonLabel", page));
    // The old page must be gone before the next turn, or the next wait for a
    // "SettingsCategoryView" could be met by the page that is still closing.
    ASSERT_TRUE(pumpUntil([&] { return find("SettingsCategoryView") == nullptr; }));
    EXPECT_NE(view()->portrait(), nullptr);
  }
}

// Steps over both width limits one pixel at a time: 1279 to 1280 turns the tablet class into
// desktop, and 899 to 900 turns the narrow layout into the wide one.
TEST_F(SettingsScreenTest, CrossingThresholdsSwapsLayoutAndDeviceClass) {
  showSettings(1279);
  open(SettingsCategory::albums);
  ASSERT_NE(contentNamed(), nullptr);
  EXPECT_EQ(contentNamed()->device(), DeviceClass::tablet);
  EXPECT_EQ(text("settings-device-profile-note").rfind("Tablet profile", 0), 0u);
  resize(1280, 900);
  // The content is looked up again on each poll and tested for null first, because the resize may
  // replace it or leave none for a moment.
  ASSERT_TRUE(pumpUntil([&] { return contentNamed() && contentNamed()->device() == DeviceClass::desktop; }));
  // The selection stays while the layout does.
  EXPECT_EQ(contentNamed()->category(), SettingsCategory::albums);
  EXPECT_EQ(text("settings-device-profile-note").rfind("Desktop profile", 0), 0u);
  open(SettingsCategory::mediaViewer);
  // The same category offers different options per class: on desktop there is an overlay timeout
  // but no rotation mode, which the tablet and mobile classes do have.
  EXPECT_NE(find("viewer-overlay-timeout"), nullptr);
  EXPECT_EQ(find("viewer-rotation-mode"), nullptr);
  resize(899, 900);
  ASSERT_TRUE(pumpUntil([&] { return view()->portrait() != nullptr; }));
  EXPECT_EQ(contentNamed(), nullptr);
  // Back to wide: the selection starts again from the first category.
  resize(900, 900);
  ASSERT_TRUE(pumpUntil([&] { return view()->landscape() != nullptr; }));
  // Media viewer was the last choice in the wide layout, so finding Appearance here shows that the
  // selection did not survive the narrow one.
  ASSERT_TRUE(shows(SettingsCategory::appearance));
}

// Each choice is checked twice: `settingsStore->` gives the provider's typed value, and
// `settingsStore.store` the raw value under its key. Waiting for the first shows that the click
// arrived; the second pins the stored form.
TEST_F(SettingsScreenTest, AppearanceChoicesReachTheStoreAndThePageStays) {
  showSettings(1000);
  ASSERT_TRUE(shows(SettingsCategory::appearance));
  // Opens the named dropdown and clicks the entry at the zero-based `index`. The dropdown is
  // looked up on each call because a choice makes the section again, which would leave an earlier
  // pointer dangling. The menu must be mapped and drawn before an entry can take the click.
  auto pick = [&](const std::string& name, std::size_t index) {
    pumpFor(30ms);
    auto* dropdown = wait<ui::DropdownField>(name);
    ASSERT_NE(dropdown, nullptr) << name;
    click(*dropdown);
    ASSERT_TRUE(pumpUntil([&] { return dropdown->isOpen() && dropdown->menu()->get_mapped(); }));
    waitForFrame();
    click(*dropdown->menuEntries().at(index));
  };
  // Remembered before the first choice, so that the same address afterwards proves the page was
  // kept.
  auto* page = contentNamed();
  // Darker, the sixth theme, is stored under its old name.
  pick("settings-theme", 5);
  ASSERT_TRUE(pumpUntil([&] { return settingsStore->themeVariant() == AppThemeVariant::darker; }));
  EXPECT_EQ(settingsStore.store->get("settings.theme"), PreferenceValue(std::string("black")));
  pick("settings-language", 3);
  ASSERT_TRUE(pumpUntil([&] { return settingsStore->languageCode() == std::optional<std::string>("de"); }));
  pick("settings-viewer-background", 3);
  ASSERT_TRUE(pumpUntil([&] { return settingsStore->mediaViewerBackground() == MediaViewerBackground::darkGrey; }));
  EXPECT_EQ(settingsStore.store->get("settings.media_viewer_background"), PreferenceValue(std::string("dark_grey")));
  // The section was made again; the page around it was not.
  EXPECT_EQ(contentNamed(), page);
  // The device language removes the stored code.
  pick("settings-language", 0);
  // The key has to disappear from the store. A stored empty text would not pass, since it would
  // still be a value.
  ASSERT_TRUE(pumpUntil([&] { return !settingsStore.store->get("settings.language").has_value(); }));
  expectCleanLayout();
}

TEST_F(SettingsScreenTest, PrivacyUnhidesEveryAlbumAndOnThisDayAndSyncStoreTheirChoices) {
  // Both writes finish before the screen is built, so it opens with two hidden albums. The ids
  // need no real albums behind them: this test passes no album list, and the count comes from the
  // stored ids.
  runUntilComplete(settingsStore->setAlbumHidden("album-a", true));
  runUntilComplete(settingsStore->setAlbumHidden("album-b", true));
  showSettings(1000);
  open(SettingsCategory::privacy);
  auto* row = wait<ui::SettingsOptionRow>("hidden-albums-row");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->titleLabel()->get_text(), "2 albums are hidden on this device.");
  checkLightAndMidnight("settings-privacy-two-hidden");
  clickNamed("unhide-all-albums");
  ASSERT_TRUE(pumpUntil([&] { return settingsStore->hiddenAlbumCount() == 0; }));
  // With nothing hidden the key is removed, not kept with an empty list.
  EXPECT_FALSE(settingsStore.store->get("settings.hidden_album_ids").has_value());
  ASSERT_TRUE(pumpUntil([&] {
    auto* shown = findAs<ui::SettingsOptionRow>("hidden-albums-row");
    return shown && shown->titleLabel()->get_text() == "No albums are hidden on this device.";
  }));
  // The button stays on the page after its work is done and is only made insensitive, so it can
  // still be found and tested here.
  EXPECT_FALSE(find("unhide-all-albums")->get_sensitive());

  open(SettingsCategory::onThisDay);
  pumpFor(30ms);
  auto* frequency = wait<ui::DropdownField>("on-this-day-frequency");
  ASSERT_NE(frequency, nullptr);
  click(*frequency);
  ASSERT_TRUE(pumpUntil([&] { return frequency->isOpen() && frequency->menu()->get_mapped(); }));
  waitForFrame();
  // The fourth entry is "never".
  click(*frequency->menuEntries().at(3));
  ASSERT_TRUE(pumpUntil([&] { return settingsStore->onThisDayFrequency() == OnThisDayFrequency::never; }));
  EXPECT_EQ(settingsStore.store->get("settings.on_this_day.frequency"), PreferenceValue(std::string("never")));
  expectCleanLayout();

  open(SettingsCategory::sync);
  pumpFor(30ms);
  clickNamed("sync-pinned-albums");
  // The setting is on at the start, so a single click must turn it off, and the store then holds
  // an explicit false.
  ASSERT_TRUE(pumpUntil([&] { return !settingsStore->syncPinnedAlbums(); }));
  EXPECT_EQ(settingsStore.store->get("settings.sync_pinned_albums"), PreferenceValue(false));
}

TEST_F(SettingsScreenTest, AlbumsColumnsFollowTheClassAndTheOverlayShowsItsFields) {
  // The last column option of the menu, the class's largest fixed count.
  auto lastColumnOption = [&]() -> std::string {
    pumpFor(30ms);
    auto* dropdown = wait<ui::DropdownField>("albums-columns");
    if (dropdown == nullptr) return "(no dropdown)";
    click(*dropdown);
    if (!pumpUntil([&] { return dropdown->isOpen() && dropdown->menu()->get_mapped(); })) return "(not open)";
    waitForFrame();
    const auto& entries = dropdown->menuEntries();
    const std::size_t count = entries.size();
    // This label is only the fallback. An entry that holds its own widgets need not have a button
    // label, so the first label found inside it is used when there is one.
    std::string last = entries.empty() ? "(empty)" : std::string(entries.back()->get_label());
    std::vector<Gtk::Label*> labels;
    if (!entries.empty()) {
      // A std::function, because the lambda has to call itself to go down the tree.
      std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&w)) labels.push_back(label);
        if (auto* container = dynamic_cast<Gtk::Container*>(&w))
          for (Gtk::Widget* child : container->get_children()) collect(*child);
      };
      collect(*entries.back());
      if (!labels.empty()) last = labels.front()->get_text();
    }
    key(GDK_KEY_Escape);
    // Waits for the menu to close, so that the next call starts from a closed dropdown and its
    // click opens the menu again.
    pumpUntil([&] { return !dropdown->isOpen(); });
    return last + "/" + std::to_string(count);
  };
  showSettings(1279);
  open(SettingsCategory::albums);
  EXPECT_EQ(lastColumnOption(), "5/9");
  resize(1280, 900);
  ASSERT_TRUE(pumpUntil([&] { return contentNamed() && contentNamed()->device() == DeviceClass::desktop; }));
  // Both classes offer nine entries, so the count alone would not tell them apart. The last entry
  // does: 5 on tablet and 6 on desktop.
  EXPECT_EQ(lastColumnOption(), "6/9");

  EXPECT_EQ(find("OverlayFields"), nullptr);
  clickNamed("albums-overlay");
  ASSERT_TRUE(pumpUntil([&] { return find("OverlayFields") != nullptr; }));
  // The window is 1280 wide by now, so the choice goes under the desktop keys.
  EXPECT_EQ(settingsStore.store->get("albums.desktop.album_thumbnail_overlay_mode"),
            PreferenceValue(std::string("custom")));
  checkLightAndMidnight("settings-albums-overlay");
  // A click on the text "Size" flips the size flag.
  pumpFor(50ms);
  auto* size = wait<Gtk::CheckButton>("albums-overlay-size");
  ASSERT_NE(size, nullptr);
  // Aims 30 pixels in from the right edge at half height, well away from the box that GTK draws on
  // the left in left-to-right languages. In a button 200 wide and 40 high that is the point (170,
  // 20).
  clickAt(*size, size->get_allocated_width() - 30, size->get_allocated_height() / 2);
  ASSERT_TRUE(pumpUntil(
      [&] { return !settingsStore->albumPreferencesForDevice(DeviceClass::desktop).albumThumbnailOverlayShowSize; }));
  EXPECT_EQ(settingsStore.store->get("albums.desktop.album_thumbnail_overlay_size"), PreferenceValue(false));
  // Off hides the fields at once; the flags stay.
  clickNamed("albums-overlay");
  ASSERT_TRUE(pumpUntil([&] { return find("OverlayFields") == nullptr; }));
  EXPECT_EQ(settingsStore.store->get("albums.desktop.album_thumbnail_overlay_size"), PreferenceValue(false));
  // The tablet class was not touched.
  EXPECT_EQ(settingsStore->albumPreferencesForDevice(DeviceClass::tablet), GalleryPreferences{});
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

// Runs the camera page over a real album library and a real preferences file: first with a stored
// album that no longer exists, then after choosing an album, then after returning to Automatic.
TEST_F(SettingsScreenTest, CameraAlbumChoiceIsWrittenToThePreferencesFileAndImportIsUnsupported) {
  TempLibrary library;
  // "beach" is written first, so finding "Alps" ahead of it in the menu cannot come from the order
  // in which the folders were made.
  writeJpeg(library.albumsFolder() + "/beach");
  writeJpeg(library.albumsFolder() + "/Alps");
  // The albums and their ids are known only after loading, so the id of "Alps" is then looked up
  // by its title.
  runUntilComplete(library.albumsState->load());
  std::string alps;
  for (const Album& album : library.albumsState->albums())
    if (album.title == "Alps") alps = album.id;
  // An empty id would make the later comparisons meaningless, so the test stops here if the scan
  // did not find the album.
  ASSERT_FALSE(alps.empty());

  // The app's settings over a preferences file, whose stored camera album is
  // gone.
  const std::string file = library.home + "/prefs/preferences.json";
  // An output stream creates the file but not its directory. The stream below is a temporary that
  // closes at the end of its statement, so the text is on disk before the settings load it.
  std::filesystem::create_directories(library.home + "/prefs");
  std::ofstream(file) << R"({"settings.camera_album_id": "album-that-is-gone"})";
  SettingsProviderServices storeServices;
  // The lambda holds its own copy of the path. A coroutine lambda reads its captures from the
  // closure, so the closure has to outlive the running task.
  storeServices.openPreferences = [file]() -> Task<std::shared_ptr<PreferencesStore>> {
    co_return co_await JsonPreferencesStore::open({.file = file});
  };
  storeServices.resolveDefaultAlbumsFolder = []() -> Task<DefaultAlbumsFolderConfiguration> {
    co_return DefaultAlbumsFolderConfiguration{};
  };
  SettingsProvider settings(std::move(storeServices));
  // Loading has to finish before the screen is built, so that the page opens with the stale album
  // id already in place.
  runUntilComplete(settings.load());
  // Reads the file afresh on each call, so it reports what is on disk and not what the provider
  // remembers. Parsing runs without exceptions: a missing or half-written file gives nullopt, just
  // as an absent key does, and a polling caller simply tries again.
  auto stored = [&file]() -> std::optional<std::string> {
    std::ifstream in(file);
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("settings.camera_album_id")) return std::nullopt;
    return json.at("settings.camera_album_id").get<std::string>();
  };

  // Set before `showSettings`, whose route builder reads these pointers.
  settingsOverride = &settings;
  albums = library.albumsState.get();
  cameraImport = &library.noCameraImport;
  showSettings(1000);
  open(SettingsCategory::camera);
  auto* dropdown = wait<ui::DropdownField>("camera-album");
  ASSERT_NE(dropdown, nullptr);
  // The stored id matches no album in the library, and the closed dropdown says so instead of
  // showing an empty field or Automatic.
  EXPECT_EQ(textsUnder(*dropdown).front(), "Unavailable");
  EXPECT_EQ(text("camera-import-status"), "Automatic camera import is available on phones and tablets only.");
  // No summary and no buttons beside the status.
  auto* section = find("CameraSettingsSection");
  ASSERT_NE(section, nullptr);
  const std::vector<std::string> texts = textsUnder(*section);
  EXPECT_EQ(std::ranges::count(texts, std::string("Camera library access")), 1);
  EXPECT_EQ(buttonsUnder(*section), 1) << "the album dropdown only";
  checkLightAndMidnight("settings-camera-unavailable");

  // Checks the menu before clicking in it. Three entries are Automatic and the two albums, so
  // index 1 is "Alps" and index 0 is Automatic.
  auto pick = [&](std::size_t index) {
    pumpFor(30ms);
    auto* field = wait<ui::DropdownField>("camera-album");
    ASSERT_NE(field, nullptr);
    click(*field);
    ASSERT_TRUE(pumpUntil([&] { return field->isOpen() && field->menu()->get_mapped(); }));
    waitForFrame();
    // Automatic first, then the albums by their titles, case aside.
    ASSERT_EQ(field->menuEntries().size(), 3u);
    EXPECT_EQ(textsUnder(*field->menuEntries().at(1)).front(), "Alps");
    EXPECT_EQ(textsUnder(*field->menuEntries().at(2)).front(), "beach");
    click(*field->menuEntries().at(index));
  };
  pick(1);
  ASSERT_TRUE(pumpUntil([&] { return settings.cameraAlbumId() == std::optional<std::string>(alps); }));
  // Waited for separately from the provider's value, since the file may be written later than the
  // value changes.
  ASSERT_TRUE(pumpUntil([&] { return stored() == std::optional<std::string>(alps); }));
  ASSERT_TRUE(pumpUntil([&] {
    auto* shown = findAs<ui::DropdownField>("camera-album");
    return shown != nullptr && textsUnder(*shown).front() == "Alps";
  }));
  // Automatic stores no album: the key leaves the file.
  pick(0);
  ASSERT_TRUE(pumpUntil([&] { return !settings.cameraAlbumId().has_value(); }));
  // A missing file would also read as nullopt, so the file's existence is checked with it: the key
  // has to go while the file stays.
  ASSERT_TRUE(pumpUntil([&] { return !stored().has_value() && std::filesystem::exists(file); }));
  expectCleanLayout();
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

// A platform brightness that never asks the desktop.
// The settings screen inside the started app, whose root follows the
// settings store: theme and language changes made on the screen apply to
// the running window.
class LiveSettingsTest : public StartedAppTest {
 protected:
  // Starts the app in a window `width` by `height` and opens "/settings".
  void startOnSettings(int width, int height) {
    // A fatal failure inside `startApp` returns only from that function. This check ends
    // `startOnSettings` as well, before it uses an app that did not start.
    ASSERT_NO_FATAL_FAILURE(startApp(width, height));
    pending = app().navigator().pushNamed("/settings");
    pending.start();
    // Waits for the Appearance page, which opens by itself only in the wide layout. `width` must
    // therefore be at least 900, or this wait cannot succeed.
    ASSERT_TRUE(pumpUntil([&] {
      auto* content = findAs<ui::SettingsCategoryContent>("SettingsCategoryContent appearance");
      return content != nullptr && content->get_mapped();
    }));
    waitForFrame();
  }
  // The provider of the running app itself, so a change made here reaches the window. Valid only
  // after `startApp` has filled `root`.
  SettingsProvider& settings() { return *root->desktop.settings; }
  // Looks the dropdown up once and does not wait for it, so its page must already be open. As the
  // lookup happens on each call, a section rebuilt by an earlier choice does no harm.
  void pick(const std::string& name, std::size_t index) {
    pumpFor(30ms);
    auto* dropdown = findAs<ui::DropdownField>(name);
    ASSERT_NE(dropdown, nullptr) << name;
    click(*dropdown);
    ASSERT_TRUE(pumpUntil([&] { return dropdown->isOpen() && dropdown->menu()->get_mapped(); }));
    waitForFrame();
    click(*dropdown->menuEntries().at(index));
  }
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : std::string("(none)");
  }
};

TEST_F(LiveSettingsTest, MidnightRestylesTheWindowInPlaceKeepingPageAndScroll) {
  // Short enough that the albums page scrolls.
  startOnSettings(1000, 260);
  auto* albumsRow = find("settings-category-albums");
  ASSERT_NE(albumsRow, nullptr);
  click(*albumsRow);
  ASSERT_TRUE(pumpUntil([&] {
    auto* content = findAs<ui::SettingsCategoryContent>("SettingsCategoryContent albums");
    return content != nullptr && content->get_mapped();
  }));
  waitForFrame();
  // The navigator, route, page and scroller are remembered before the theme changes. Finding the
  // same addresses afterwards shows that the widgets were restyled and not built again.
  ui::Navigator* navigator = &app().navigator();
  const ui::Route* top = navigator->top();
  auto* page = findAs<ui::SettingsCategoryContent>("SettingsCategoryContent albums");
  auto* pageScroll = findAs<Gtk::ScrolledWindow>("settings-content-scroll");
  ASSERT_NE(pageScroll, nullptr);
  auto offset = [&] { return pageScroll->get_vadjustment()->get_value(); };
  scroll(*pageScroll, 300, 150, 3);
  ASSERT_TRUE(pumpUntil([&] { return offset() > 0; }));
  pumpFor(50ms);
  waitForFrame();
  // Taken only after the scrolling has had time to settle, because it is later compared for exact
  // equality.
  const double scrolled = offset();
  // Right of the rows, the page shows the window's background.
  auto probe = [&] { return pixel(snapshot(&app().root()), 980, 5); };
  // Checked in the light theme first, to prove that the probed point shows the background;
  // otherwise the midnight check would say little. The distance of 2 leaves room for rounding in
  // the drawn colour.
  EXPECT_LE(colorDistance(probe(), buildLightTheme().scaffoldBackground), 2);

  // Set on the provider and not through the dropdown, which is on the Appearance page: going there
  // would close the Albums page whose survival is being tested.
  runUntilComplete(settings().setThemeVariant(AppThemeVariant::midnight));
  ASSERT_TRUE(pumpUntil([&] { return app().theme().theme() == buildMidnightTheme(); }));
  waitForFrame();
  saveScreenshot(snapshot(&app().root()), "settings-live-midnight");
  EXPECT_EQ(&app().navigator(), navigator);
  EXPECT_EQ(navigator->top(), top);
  EXPECT_EQ(findAs<ui::SettingsCategoryContent>("SettingsCategoryContent albums"), page);
  EXPECT_EQ(findAs<Gtk::ScrolledWindow>("settings-content-scroll"), pageScroll);
  EXPECT_EQ(offset(), scrolled);
  EXPECT_LE(colorDistance(probe(), buildMidnightTheme().scaffoldBackground), 2)
      << "the window is drawn in the new theme";

  // The way back is checked too, against the same page and the same scroll offset.
  runUntilComplete(settings().setThemeVariant(AppThemeVariant::light));
  ASSERT_TRUE(pumpUntil([&] { return app().theme().theme() == buildLightTheme(); }));
  waitForFrame();
  EXPECT_EQ(findAs<ui::SettingsCategoryContent>("SettingsCategoryContent albums"), page);
  EXPECT_EQ(offset(), scrolled);
  EXPECT_LE(colorDistance(probe(), buildLightTheme().scaffoldBackground), 2);
}

TEST_F(LiveSettingsTest, DeutschRelabelsTheOpenCategoryWithoutANewNavigator) {
  startOnSettings(1000, 800);
  ui::Navigator* navigator = &app().navigator();
  const ui::Route* top = navigator->top();
  // These pointers are taken in English and compared after the change, so each label has to
  // receive new text in place to pass.
  auto* view = findAs<ui::SettingsView>("SettingsView");
  auto* page = findAs<ui::SettingsCategoryContent>("SettingsCategoryContent appearance");
  auto* title = findAs<Gtk::Label>("settings-category-title");
  auto* albumsRow = find("settings-category-albums");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(albumsRow, nullptr);
  // Expected texts come from the localizations themselves, so a change of wording does not break
  // the test.
  const AppLocalizations& english = lookupAppLocalizations("en");
  const AppLocalizations& german = lookupAppLocalizations("de");
  EXPECT_EQ(title->get_text(), settingsCategoryTitle(english, SettingsCategory::appearance));
  // The app's own version shows under the title.
  ASSERT_TRUE(
      pumpUntil([&] { return text("AppVersionLabel") == english.settingsVersionLabel(std::string(appVersion())); }));

  pick("settings-language", 3);
  ASSERT_TRUE(pumpUntil([&] { return settings().languageCode() == std::optional<std::string>("de"); }));
  // Reads the label found before the change. A new title label in its place would not satisfy this
  // wait.
  ASSERT_TRUE(
      pumpUntil([&] { return title->get_text() == settingsCategoryTitle(german, SettingsCategory::appearance); }));
  waitForFrame();
  saveScreenshot(snapshot(&app().root()), "settings-live-deutsch");
  // The same navigator, route, screen, page and list rows, now in German.
  EXPECT_EQ(&app().navigator(), navigator);
  EXPECT_EQ(navigator->top(), top);
  EXPECT_EQ(findAs<ui::SettingsView>("SettingsView"), view);
  EXPECT_EQ(findAs<ui::SettingsCategoryContent>("SettingsCategoryContent appearance"), page);
  EXPECT_EQ(findAs<Gtk::Label>("settings-category-title"), title);
  EXPECT_EQ(find("settings-category-albums"), albumsRow);
  EXPECT_EQ(title->get_text(), settingsCategoryTitle(german, SettingsCategory::appearance));
  EXPECT_EQ(text("settings-category-subtitle"), settingsCategorySubtitle(german, SettingsCategory::appearance));
  const std::vector<std::string> rowTexts = textsUnder(*albumsRow);
  // The row can hold more than its title, so the title is searched for among all its texts.
  EXPECT_NE(std::ranges::find(rowTexts, settingsCategoryTitle(german, SettingsCategory::albums)), rowTexts.end());
  // The rebuilt section reads German too.
  auto* section = find("AppearanceSettingsSection");
  ASSERT_NE(section, nullptr);
  const std::vector<std::string> sectionTexts = textsUnder(*section);
  EXPECT_NE(std::ranges::find(sectionTexts, german.languageGerman()), sectionTexts.end());

  // The position in the menu does not depend on the language on display: entry 1 is English while
  // the menu is in German.
  pick("settings-language", 1);
  ASSERT_TRUE(pumpUntil([&] { return settings().languageCode() == std::optional<std::string>("en"); }));
  ASSERT_TRUE(
      pumpUntil([&] { return title->get_text() == settingsCategoryTitle(english, SettingsCategory::appearance); }));
  EXPECT_EQ(findAs<ui::SettingsCategoryContent>("SettingsCategoryContent appearance"), page);
  EXPECT_EQ(&app().navigator(), navigator);
}

// The started app over a real albums folder and the real preferences file:
// "Unhide all" on the privacy page with two hidden albums brings both back
// to the sidebar and takes the key out of the file.
TEST_F(LiveSettingsTest, UnhideAllBringsBackTheSidebarAlbumsAndDropsTheStoredKey) {
  // GLib replaces the X's to make a unique name, creates the directory and returns an allocated
  // string, or null on failure. The path is copied before the string is freed.
  gchar* made = g_dir_make_tmp("lumarex-unhide-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const std::filesystem::path folder = made;
  g_free(made);
  // Removes the folder when the test body ends, which includes the early return of a failed
  // assertion. The overload with an error code is used so that the destructor does not throw.
  struct RemoveFolder {
    std::filesystem::path path;
    ~RemoveFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeFolder{folder};
  writeJpeg((folder / "albums" / "Alps").string());
  writeJpeg((folder / "albums" / "beach").string());
  // The app reads its preferences from here as it starts, so the file has to be complete before
  // `startOnSettings`.
  const std::filesystem::path file = applicationSupportDirectory() / kPreferencesFileName;
  std::filesystem::create_directories(file.parent_path());
  // The library set up already, so no setup screen comes between.
  std::ofstream(file) << nlohmann::json{
      {"settings.default_albums_folder_path", (folder / "albums").string()},
      {"settings.library_setup_completed",
       true}}.dump();
  // Reads the file on each call. A missing file, broken JSON and an absent key all give nullopt,
  // so callers waiting for the key to go also check that the file exists.
  auto storedHidden = [&file]() -> std::optional<nlohmann::json> {
    std::ifstream in(file);
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("settings.hidden_album_ids")) return std::nullopt;
    return json.at("settings.hidden_album_ids");
  };
  // Sorted by byte value, so the comparison does not depend on the sidebar's own order; "Alps"
  // comes before "beach" because capitals sort first.
  auto sidebarTitles = [&] {
    std::vector<std::string> titles;
    collectNamedTexts(*holder, "sidebar-album-title", titles);
    std::ranges::sort(titles);
    return titles;
  };

  startOnSettings(1000, 800);
  AlbumsProvider& albums = *root->library.albumsState;
  runUntilComplete(albums.load());
  ASSERT_EQ(albums.albums().size(), 2u) << settings().effectiveAlbumsFolderPath().value_or("(no folder)");
  // Walks a copy, because `runUntilComplete` lets the app run between turns and the provider's own
  // list could change meanwhile.
  const std::vector<Album> loaded = albums.albums();
  for (const Album& album : loaded) runUntilComplete(settings().setAlbumHidden(album.id, true));
  ASSERT_EQ(settings().hiddenAlbumCount(), 2u);
  // Waits for both ids to be on disk. Without this, the key's later absence could merely mean that
  // it had never been written.
  ASSERT_TRUE(pumpUntil([&] { return storedHidden().has_value() && storedHidden()->size() == 2; }));

  auto* privacyRow = find("settings-category-privacy");
  ASSERT_NE(privacyRow, nullptr);
  click(*privacyRow);
  ASSERT_TRUE(pumpUntil([&] {
    auto* row = findAs<ui::SettingsOptionRow>("hidden-albums-row");
    return row != nullptr && row->get_mapped() &&
           row->titleLabel()->get_text() == "2 albums are hidden on this device.";
  }));
  waitForFrame();
  auto* unhide = find("unhide-all-albums");
  ASSERT_NE(unhide, nullptr);
  ASSERT_TRUE(unhide->get_sensitive());
  click(*unhide);
  ASSERT_TRUE(pumpUntil([&] { return settings().hiddenAlbumCount() == 0; }));
  ASSERT_TRUE(pumpUntil([&] {
    auto* row = findAs<ui::SettingsOptionRow>("hidden-albums-row");
    return row != nullptr && row->titleLabel()->get_text() == "No albums are hidden on this device.";
  }));
  EXPECT_FALSE(find("unhide-all-albums")->get_sensitive());
  // The key is gone from the file on disk, which still holds the folder.
  ASSERT_TRUE(pumpUntil([&] { return !storedHidden().has_value() && std::filesystem::exists(file); }));
  {
    // Confirms that only the one key was taken out: the file still parses and still names the
    // albums folder.
    std::ifstream in(file);
    auto json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_TRUE(json.contains("settings.default_albums_folder_path"));
  }

  // Back on the library, the sidebar lists both albums again.
  auto* back = find("backButtonLabel");
  ASSERT_NE(back, nullptr);
  click(*back);
  ASSERT_TRUE(pumpUntil([&] { return findAs<ui::SettingsView>("SettingsView") == nullptr; }));
  // Under the settings lies the sign-in screen: go on without an account.
  auto pressButton = [&](const std::string& label) {
    Gtk::Widget* found = nullptr;
    std::function<void(Gtk::Widget&)> seek = [&](Gtk::Widget& widget) {
      if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && !found && button->get_mapped()) {
        const std::vector<std::string> texts = textsUnder(*button);
        if (std::ranges::find(texts, label) != texts.end()) found = button;
      }
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children()) seek(*child);
    };
    ASSERT_TRUE(pumpUntil([&] {
      // Cleared before each walk, so a button from an earlier poll that may since have been
      // destroyed is not clicked.
      found = nullptr;
      seek(*holder);
      return found != nullptr;
    })) << label;
    waitForFrame();
    click(*found);
  };
  pressButton("Start without an account");
  // Waits for its own button, so it can follow directly even if the button appears only after the
  // first press.
  pressButton("Continue offline");
  // The message after the assertion is evaluated only on failure, so the extra picture is saved
  // only then.
  ASSERT_TRUE(pumpUntil([&] {
    return sidebarTitles() == std::vector<std::string>{"Alps", "beach"};
  })) << sidebarTitles().size()
      << " sidebar albums; saved " << savePng(snapshot(&app().root()), "unhide-sidebar-failure");
  waitForFrame();
  saveScreenshot(snapshot(&app().root()), "settings-live-unhidden-sidebar");
  expectCleanLayout();
}

}  // namespace
}  // namespace lumarex::testing
