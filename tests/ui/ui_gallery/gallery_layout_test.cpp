// The gallery's page and its dialog, mounted in-process, in each language
// and theme the layout check covers.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "themes/lumarex_theme.hpp"
#include "ui/support/layout_check.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui_gallery/gallery_pages.hpp"

namespace lumarex::testing {
namespace {

// Every widget of type T below `root`, in tree order.
template <typename T>
std::vector<T*> descendantsOf(Gtk::Widget& root) {
  // Visits a widget before its children, starting with the root itself, which is included if it
  // has type T. The visitor is a std::function because it has to call itself by name.
  std::vector<T*> found;
  std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
    if (auto* hit = dynamic_cast<T*>(&widget)) found.push_back(hit);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) visit(*child);
  };
  visit(root);
  return found;
}

// Each Look supplies a theme and a language. SetUp only prepares the root, and each test shows it
// at the size it needs.
class GalleryLayoutTest : public UiTest, public ::testing::WithParamInterface<Look> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const ThemeData theme = GetParam().theme();
    // The look is in force before any widget is made, and TearDown drops it last, after the root
    // has gone.
    look_.emplace(theme);
    root_ = std::make_unique<ui::AppRoot>();
    // Set before the initial route, so the page is built in the right language from the start.
    root_->localeScope().setLocale(GetParam().language);
    ui::RouteConfig page;
    page.name = "/gallery";
    // The theme is a local of SetUp and is therefore copied into the builder. Only the page is
    // moved out of the gallery result; the rest is dropped.
    page.build = [this, theme](ui::Route&) {
      return std::move(gallery::buildGallery(GetParam().themeName, *root_, theme).page);
    };
    root_->navigator().setInitialRoute(page);
  }
  void TearDown() override {
    UiTest::TearDown();
    root_.reset();
    look_.reset();
  }

  std::optional<ThemedLook> look_;
  std::unique_ptr<ui::AppRoot> root_;
};

TEST_P(GalleryLayoutTest, PageShowsEveryPieceWholeAndNamed) {
  show(*root_, 960, 640);
  ASSERT_NE(find("gallery"), nullptr);
  expectCleanLayout();
}

TEST_P(GalleryLayoutTest, DialogKeepsItsActionsInsideOnOneLine) {
  show(*root_, 960, 640);
  // Held in a local so that the pending push lives on while the dialog is examined.
  auto pending = root_->navigator().push(gallery::sampleDialog(*root_));
  ASSERT_TRUE(pumpUntil([&] { return find("gallery-dialog") != nullptr; }));
  Gtk::Widget* dialog = find("gallery-dialog");
  flush();
  expectCleanLayout();
  const auto actions = descendantsOf<ui::BaseButton>(*dialog);
  // Must stop the test on failure, because the loop below indexes exactly two actions.
  ASSERT_EQ(actions.size(), 2u);
  int top[2], left[2];
  // Positions are translated into the dialog's own coordinates, so they can be compared even if
  // the buttons sit in different containers. Equal tops mean one line, and a smaller left means
  // first.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(actions[i]->gobj()), GTK_WIDGET(dialog->gobj()), 0, 0,
                                                 &left[i], &top[i]));
  EXPECT_EQ(top[0], top[1]) << "the actions share one line";
  EXPECT_LT(left[0], left[1]) << "in the order given";
}

// Runs both tests once for each look, with lookName supplying the readable part of the test name.
INSTANTIATE_TEST_SUITE_P(Looks, GalleryLayoutTest, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
