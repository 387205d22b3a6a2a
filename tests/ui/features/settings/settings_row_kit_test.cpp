// The settings row kit on screen: where a row puts its control at a given
// width, what a disabled row dims, the switch row as one click target,
// a dropdown with a value that is not among its items, the dividers of a
// group, and the kit's look in every language and theme.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "l10n/app_localizations.hpp"
#include "ui/features/settings/settings_callout.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_rows.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

using ui::SettingsControlKind;

// A control that would like to be `width` wide and can do with 40.
class Control : public Gtk::DrawingArea {
 public:
  explicit Control(int width) : width_(width) { set_name("control"); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = std::min(40, width_);
    natural = width_;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override { minimum = natural = 28; }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override { minimum = natural = 28; }

 private:
  int width_;
};

Gtk::Widget* controlOf(int width) {
  return Gtk::manage(new Control(width));
}

struct ArrangeCase {
  const char* name;
  SettingsControlKind kind;
  int width;
  int controlNatural;
  bool sideBySide;
  int controlWidth;  // as allocated
};
void PrintTo(const ArrangeCase& c, std::ostream* os) {
  *os << c.name;
}

// Shows `view` at the top of a window `width` wide; the view's own margins
// stay inside the window.
class KitTest : public UiTest {
 protected:
  void showIn(Gtk::Widget& view, int width, int height) {
    holder_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    holder_->pack_start(view, false, false);
    show(*holder_, width, height);
  }
  void TearDown() override {
    UiTest::TearDown();
    holder_.reset();
  }
  std::unique_ptr<Gtk::Box> holder_;
};

class RowArrangement : public KitTest, public ::testing::WithParamInterface<ArrangeCase> {};

TEST_P(RowArrangement, PlacesTheControlByKindAndWidth) {
  const ArrangeCase& c = GetParam();
  ui::SettingsOptionRow row(ui::SettingsOptionRowParams{
      .title = "Lock after", .description = "How long", .control = controlOf(c.controlNatural), .kind = c.kind});
  showIn(row, c.width, 200);
  waitForFrame();
  Gtk::Widget* control = find("control");
  ASSERT_NE(control, nullptr);
  Gtk::Widget* texts = row.textBlock();
  EXPECT_EQ(row.arrangement().sideBySideAt(row.arrangement().get_allocated_width()), c.sideBySide);
  EXPECT_EQ(control->get_allocated_width(), c.controlWidth);
  const auto controlBox = control->get_allocation();
  const auto textBox = texts->get_allocation();
  if (c.sideBySide) {
    EXPECT_GE(controlBox.get_x(), textBox.get_x() + textBox.get_width());
    EXPECT_EQ(controlBox.get_x() + controlBox.get_width(), row.get_allocated_width());
  } else {
    EXPECT_GE(controlBox.get_y(), textBox.get_y() + textBox.get_height() + 12);
    EXPECT_EQ(controlBox.get_x(), textBox.get_x());
  }
}

INSTANTIATE_TEST_SUITE_P(
    SettingsRowKit, RowArrangement,
    ::testing::Values(ArrangeCase{"dropdown_559_stacks_full_width", SettingsControlKind::dropdown, 559, 100, false,
                                  559},
                      ArrangeCase{"dropdown_560_beside_280", SettingsControlKind::dropdown, 560, 100, true, 280},
                      ArrangeCase{"dropdown_1000_beside_280", SettingsControlKind::dropdown, 1000, 100, true, 280},
                      ArrangeCase{"inline_800_at_most_360", SettingsControlKind::inline_, 800, 500, true, 360},
                      ArrangeCase{"inline_800_own_width", SettingsControlKind::inline_, 800, 120, true, 120},
                      ArrangeCase{"toggle_300_beside", SettingsControlKind::toggle, 300, 40, true, 40},
                      ArrangeCase{"block_1800_stacks", SettingsControlKind::block, 1800, 120, false, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitTest, ADisabledRowDimsOnlyItsTexts) {
  ui::SettingsOptionRow row(ui::SettingsOptionRowParams{
      .title = "Title", .control = controlOf(80), .kind = SettingsControlKind::inline_, .enabled = false});
  showIn(row, 600, 100);
  EXPECT_NEAR(row.textBlock()->get_opacity(), 0.5, 0.01);
  EXPECT_NEAR(find("control")->get_opacity(), 1.0, 0.01);
}

TEST_F(KitTest, ADescriptionWithoutTitleHasNoGapAbove) {
  ui::SettingsOptionRow row(ui::SettingsOptionRowParams{.description = "Only a note"});
  showIn(row, 600, 100);
  ASSERT_NE(row.descriptionLabel(), nullptr);
  EXPECT_EQ(row.descriptionLabel()->get_margin_top(), 0);
  EXPECT_EQ(row.titleLabel(), nullptr);
}

TEST_F(KitTest, TheSwitchRowFlipsOnAClickOnItsTitleOnlyWithAnAction) {
  int changes = 0;
  bool last = false;
  for (const bool withAction : {false, true}) {
    SCOPED_TRACE(withAction ? "with an action" : "without an action");
    std::function<void(bool)> onChanged;
    if (withAction) {
      onChanged = [&](bool value) {
        ++changes;
        last = value;
      };
    }
    ui::SettingsSwitchRow row(ui::SettingsSwitchRowParams{.title = "Use it", .value = false, .onChanged = onChanged});
    showIn(row, 600, 100);
    waitForFrame();
    EXPECT_NEAR(row.textBlock()->get_opacity(), withAction ? 1.0 : 0.5, 0.01);
    clickAt(*row.titleLabel(), 4, 4);
    if (withAction) {
      EXPECT_TRUE(pumpUntil([&] { return changes == 1; }));
      EXPECT_TRUE(last);
      EXPECT_TRUE(row.toggle().get_active());
    } else {
      pumpUntil([&] { return row.toggle().get_active(); }, 300ms);
      EXPECT_FALSE(row.toggle().get_active());
      EXPECT_EQ(changes, 0);
    }
  }
}

// The texts of the labels below `widget`, in order.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectTexts(*child, out);
  }
}

TEST_F(KitTest, ADropdownWithAnUnlistedValueShowsTheUnlistedLabelAndIgnoresTheCurrentChoice) {
  int changes = 0;
  const std::vector<ui::BaseDropdownItem<int>> options = {{0, "Zero", {}}, {60, "One", {}}};
  for (const auto& [given, shown] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, "Other value"}, {std::string("After 2 minutes"), "After 2 minutes"}}) {
    ui::SettingsDropdownRow<int> row(ui::SettingsDropdownRowParams<int>{.title = "Delay",
                                                                        .options = options,
                                                                        .value = 120,
                                                                        .onChanged = [&](const int&) { ++changes; },
                                                                        .unlistedLabel = given},
                                     lookupAppLocalizations("en").settingsUnlistedValue());
    showIn(row, 600, 100);
    std::vector<std::string> texts;
    collectTexts(row.dropdown(), texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
    EXPECT_EQ(row.dropdown().selectedIndex(), -1);
  }
  EXPECT_EQ(changes, 0);
}

int dividersIn(Gtk::Box& group) {
  int count = 0;
  for (Gtk::Widget* child : group.get_children())
    if (dynamic_cast<ui::SettingsDivider*>(child) != nullptr) ++count;
  return count;
}

TEST_F(KitTest, AGroupDropsAbsentRowsAndDrawsNoDividerBeforeAnAttachedView) {
  auto* note = Gtk::manage(new Gtk::Label("attached"));
  ui::SettingsGroup group("Heading", "Hint",
                          {Gtk::manage(new ui::SettingsSwitchRow(ui::SettingsSwitchRowParams{.title = "A"})), nullptr,
                           Gtk::manage(new ui::SettingsAttached(*note)),
                           Gtk::manage(new ui::SettingsOptionRow(ui::SettingsOptionRowParams{.title = "B"}))});
  showIn(group, 600, 300);
  EXPECT_EQ(dividersIn(group), 1);
  EXPECT_EQ(group.hint()->get_margin_bottom(), 4);

  ui::SettingsGroup empty("Heading", "Hint", {nullptr, nullptr});
  EXPECT_EQ(dividersIn(empty), 0);
  EXPECT_EQ(empty.hint()->get_margin_bottom(), 0);
}

class RowKitLooks : public ToolkitTest, public ::testing::WithParamInterface<Look> {};

TEST_P(RowKitLooks, AGroupOfEveryRowHasACleanLayout) {
  ThemedLook look(GetParam().theme());
  const AppLocalizations& texts = lookupAppLocalizations(GetParam().language);
  auto* callout = Gtk::manage(new Gtk::Label(texts.securityAccountOnlyNote()));
  callout->set_line_wrap(true);
  callout->set_max_width_chars(1);
  callout->set_xalign(0);
  auto* button = Gtk::manage(new Gtk::Button(texts.appLockEnableAction()));
  button->set_name("row-kit-button");
  std::vector<ui::BaseDropdownItem<int>> options = {{0, texts.appLockAfterImmediately(), {}},
                                                    {60, texts.appLockAfterMinutes(1), {}}};
  auto* stack = Gtk::manage(new ui::SettingsGroupStack(
      {Gtk::manage(new ui::SettingsGroup(
           texts.appLockTitle(), texts.appLockOffSummary(),
           {Gtk::manage(new ui::SettingsSwitchRow(
                ui::SettingsSwitchRowParams{.title = texts.appLockUseBiometricsLabel(texts.appLockBiometricGeneric()),
                                            .description = texts.appLockOnSummary(),
                                            .value = true,
                                            .onChanged = [](bool) {}})),
            Gtk::manage(new ui::SettingsDropdownRow<int>(
                ui::SettingsDropdownRowParams<int>{
                    .title = texts.appLockAfterLabel(), .options = options, .value = 0, .onChanged = [](const int&) {}},
                texts.settingsUnlistedValue())),
            Gtk::manage(new ui::SettingsOptionRow(
                ui::SettingsOptionRowParams{.control = button, .kind = SettingsControlKind::block}))})),
       Gtk::manage(new ui::SettingsGroup(
           "", "",
           {Gtk::manage(new ui::SettingsCallout(*callout, ui::SettingsCalloutTone::danger)),
            Gtk::manage(new ui::SettingsHubRow("emblem-system-symbolic", texts.settingsCategorySecurityTitle(),
                                               texts.settingsCategorySecuritySubtitle(), [] {}))}))}));
  showRoot(800, 600);
  root_->localeScope().setLocale(GetParam().language);
  ui::RouteConfig config;
  config.name = "/kit";
  config.build = [stack](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->set_border_width(24);
    box->pack_start(*stack, false, false);
    box->show_all();
    return box;
  };
  nav().setInitialRoute(config);
  ASSERT_TRUE(pumpUntil([&] { return stack->get_mapped(); }));
  waitForFrame();
  expectCleanLayout();
  savePng(snapshot(), "settings-row-kit-" + ::testing::PrintToString(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(SettingsRowKit, RowKitLooks, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
