// The settings screen in a real window: the wide layout with its category
// list and the narrow one with pushed category pages, the device class the
// per-device pages edit, and every page in English and German, light and
// midnight.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include "screen_logic/settings/settings_category.hpp"
#include "ui/features/settings/settings_option_row.hpp"
#include "ui/screens/account/security/security_settings_section.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/settings/settings_category_content.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/screens/settings/settings_view.hpp"
#include "ui/screens/settings/settings_view_landscape.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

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
    resize(width, 900);
    ui::RouteConfig settings;
    settings.name = "/settings";
    settings.build = [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      return std::make_unique<ui::SettingsView>(settingsServices(), root_->localeScope());
    };
    pending = nav().push(std::move(settings));
    ASSERT_NE(wait<ui::SettingsView>("SettingsView"), nullptr);
    pumpFor(50ms);
  }
  ui::SettingsView* view() { return findAs<ui::SettingsView>("SettingsView"); }
  ui::SettingsCategoryContent* contentNamed() {
    for (SettingsCategory category : kSettingsCategories) {
      if (auto* found = findAs<ui::SettingsCategoryContent>("SettingsCategoryContent " +
                                                            std::string(settingsCategoryName(category))))
        return found;
    }
    return nullptr;
  }
  bool shows(SettingsCategory category) {
    return pumpUntil([&] {
      auto* shown = contentNamed();
      return shown != nullptr && shown->category() == category && shown->get_mapped();
    });
  }
  void open(SettingsCategory category) {
    pumpFor(30ms);
    auto* row = wait<Gtk::Widget>("settings-category-" + std::string(settingsCategoryName(category)));
    ASSERT_NE(row, nullptr);
    click(*row);
    ASSERT_TRUE(shows(category));
    waitForFrame();
  }
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : std::string("(none)");
  }
  // Light and midnight, each in English and German, with a screenshot each.
  void checkLightAndMidnight(const std::string& label) {
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      ThemedLook look(palette.build(), DarkPreference::putBack);
      for (const char* language : kEveryLanguage) {
        SCOPED_TRACE(label + " " + language + " " + palette.name);
        root_->localeScope().setLocale(language);
        pumpFor(30ms);
        waitForFrame();
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    waitForFrame();
  }

  Task<ui::RouteResult> pending;
};

TEST_F(SettingsScreenTest, WideWindowShowsTheListBesideAppearanceAndEveryPageLaysOut) {
  showSettings(1000);
  ASSERT_NE(view()->landscape(), nullptr);
  EXPECT_EQ(view()->portrait(), nullptr);
  ASSERT_TRUE(shows(SettingsCategory::appearance));
  auto* appearanceRow = findAs<ui::SettingsCategoryListRow>("settings-category-appearance");
  ASSERT_NE(appearanceRow, nullptr);
  EXPECT_TRUE(appearanceRow->selected());
  EXPECT_EQ(text("settings-category-title"), "Appearance");
  EXPECT_EQ(find("settings-device-profile-note"), nullptr);
  // All ten categories: the camera import is published.
  for (SettingsCategory category : kSettingsCategories) {
    SCOPED_TRACE(std::string(settingsCategoryName(category)));
    open(category);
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
  EXPECT_TRUE(pumpUntil([&] { return find("SettingsView") == nullptr; }));
}

TEST_F(SettingsScreenTest, NarrowWindowListsCategoriesAndPushesEachAsAPage) {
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
    ASSERT_TRUE(pumpUntil([&] { return find("SettingsCategoryView") != nullptr && shows(category); }));
    pumpFor(250ms);  // the page transition's end is not observable otherwise
    auto* page = findAs<ui::SettingsCategoryView>("SettingsCategoryView");
    ASSERT_NE(page, nullptr);
    // 899 is the mobile class.
    if (settingsCategoryEditsDeviceProfile(category)) {
      EXPECT_EQ(page->content().device(), DeviceClass::mobile);
      EXPECT_EQ(text("settings-device-profile-note").rfind("Mobile", 0), 0u);
    }
    if (category == SettingsCategory::mediaViewer) {
      EXPECT_NE(find("viewer-rotation-mode"), nullptr);
      EXPECT_NE(find("viewer-cutout-mode"), nullptr);
    }
    checkLightAndMidnight("settings-narrow-" + std::string(settingsCategoryName(category)));
    click(*find("backButtonLabel", page));
    ASSERT_TRUE(pumpUntil([&] { return find("SettingsCategoryView") == nullptr; }));
    EXPECT_NE(view()->portrait(), nullptr);
  }
}

TEST_F(SettingsScreenTest, CrossingThresholdsSwapsLayoutAndDeviceClass) {
  showSettings(1279);
  open(SettingsCategory::albums);
  ASSERT_NE(contentNamed(), nullptr);
  EXPECT_EQ(contentNamed()->device(), DeviceClass::tablet);
  EXPECT_EQ(text("settings-device-profile-note").rfind("Tablet profile", 0), 0u);
  resize(1280, 900);
  ASSERT_TRUE(pumpUntil([&] { return contentNamed() && contentNamed()->device() == DeviceClass::desktop; }));
  // The selection stays while the layout does.
  EXPECT_EQ(contentNamed()->category(), SettingsCategory::albums);
  EXPECT_EQ(text("settings-device-profile-note").rfind("Desktop profile", 0), 0u);
  open(SettingsCategory::mediaViewer);
  EXPECT_NE(find("viewer-overlay-timeout"), nullptr);
  EXPECT_EQ(find("viewer-rotation-mode"), nullptr);
  resize(899, 900);
  ASSERT_TRUE(pumpUntil([&] { return view()->portrait() != nullptr; }));
  EXPECT_EQ(contentNamed(), nullptr);
  // Back to wide: the selection starts again from the first category.
  resize(900, 900);
  ASSERT_TRUE(pumpUntil([&] { return view()->landscape() != nullptr; }));
  ASSERT_TRUE(shows(SettingsCategory::appearance));
}

TEST_F(SettingsScreenTest, AppearanceChoicesReachTheStoreAndThePageStays) {
  showSettings(1000);
  ASSERT_TRUE(shows(SettingsCategory::appearance));
  auto pick = [&](const std::string& name, std::size_t index) {
    pumpFor(30ms);
    auto* dropdown = wait<ui::DropdownField>(name);
    ASSERT_NE(dropdown, nullptr) << name;
    click(*dropdown);
    ASSERT_TRUE(pumpUntil([&] { return dropdown->isOpen() && dropdown->menu()->get_mapped(); }));
    waitForFrame();
    click(*dropdown->menuEntries().at(index));
  };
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
  ASSERT_TRUE(pumpUntil([&] { return !settingsStore.store->get("settings.language").has_value(); }));
  expectCleanLayout();
}

TEST_F(SettingsScreenTest, PrivacyUnhidesEveryAlbumAndOnThisDayAndSyncStoreTheirChoices) {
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
  EXPECT_FALSE(settingsStore.store->get("settings.hidden_album_ids").has_value());
  ASSERT_TRUE(pumpUntil([&] {
    auto* shown = findAs<ui::SettingsOptionRow>("hidden-albums-row");
    return shown && shown->titleLabel()->get_text() == "No albums are hidden on this device.";
  }));
  EXPECT_FALSE(find("unhide-all-albums")->get_sensitive());

  open(SettingsCategory::onThisDay);
  pumpFor(30ms);
  auto* frequency = wait<ui::DropdownField>("on-this-day-frequency");
  ASSERT_NE(frequency, nullptr);
  click(*frequency);
  ASSERT_TRUE(pumpUntil([&] { return frequency->isOpen() && frequency->menu()->get_mapped(); }));
  waitForFrame();
  click(*frequency->menuEntries().at(3));
  ASSERT_TRUE(pumpUntil([&] { return settingsStore->onThisDayFrequency() == OnThisDayFrequency::never; }));
  EXPECT_EQ(settingsStore.store->get("settings.on_this_day.frequency"), PreferenceValue(std::string("never")));
  expectCleanLayout();

  open(SettingsCategory::sync);
  pumpFor(30ms);
  clickNamed("sync-pinned-albums");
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
    std::string last = entries.empty() ? "(empty)" : std::string(entries.back()->get_label());
    std::vector<Gtk::Label*> labels;
    if (!entries.empty()) {
      std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&w)) labels.push_back(label);
        if (auto* container = dynamic_cast<Gtk::Container*>(&w))
          for (Gtk::Widget* child : container->get_children()) collect(*child);
      };
      collect(*entries.back());
      if (!labels.empty()) last = labels.front()->get_text();
    }
    key(GDK_KEY_Escape);
    pumpUntil([&] { return !dropdown->isOpen(); });
    return last + "/" + std::to_string(count);
  };
  showSettings(1279);
  open(SettingsCategory::albums);
  EXPECT_EQ(lastColumnOption(), "5/9");
  resize(1280, 900);
  ASSERT_TRUE(pumpUntil([&] { return contentNamed() && contentNamed()->device() == DeviceClass::desktop; }));
  EXPECT_EQ(lastColumnOption(), "6/9");

  EXPECT_EQ(find("OverlayFields"), nullptr);
  clickNamed("albums-overlay");
  ASSERT_TRUE(pumpUntil([&] { return find("OverlayFields") != nullptr; }));
  EXPECT_EQ(settingsStore.store->get("albums.desktop.album_thumbnail_overlay_mode"),
            PreferenceValue(std::string("custom")));
  checkLightAndMidnight("settings-albums-overlay");
  // A click on the text "Size" flips the size flag.
  pumpFor(50ms);
  auto* size = wait<Gtk::CheckButton>("albums-overlay-size");
  ASSERT_NE(size, nullptr);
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
