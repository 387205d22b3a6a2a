#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "models/help/help_section.hpp"
#include "screen_logic/help/help_screen_rules.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

class HelpSearchField;
class HelpSectionIndex;
class WindowChromeScreen;

// The wide help: a 380-wide column (back, title, subtitle, intro, search,
// the section index and the options button) beside the shown section. The
// query and the selection live as long as this layout; a selection hidden
// by a search comes back when the search is cleared.
class HelpViewLandscape : public Gtk::Box {
 public:
  static constexpr int kColumnWidth = 380;
  static constexpr int kDetailMaxWidth = 760;

  HelpViewLandscape(LocaleScope& scope, NavigatorKey key);
  ~HelpViewLandscape() override;

  // Selects the section and jumps the detail pane to its top.
  void select(const HelpSection& section);
  const std::optional<std::string>& selectedId() const { return selected_; }
  // The id of the section in the detail pane; none when nothing is found.
  std::optional<std::string> shownId() const;
  const std::string& query() const { return query_; }
  HelpSearchField& searchField() { return *search_; }
  HelpSectionIndex* index() const { return index_.get(); }
  Gtk::ScrolledWindow& detailScroll() { return detailScroll_; }

 private:
  void setQuery(const std::string& query);
  void rebuild();

  LocaleScope& scope_;
  NavigatorKey key_;
  std::string query_;
  std::optional<std::string> selected_;
  std::optional<std::string> shown_;
  // Exactly 380 wide, however long its texts: they wrap.
  class Column : public Gtk::ScrolledWindow {
   protected:
    void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = kColumnWidth; }
    void get_preferred_width_for_height_vfunc(int /*height*/, int& minimum, int& natural) const override {
      minimum = natural = kColumnWidth;
    }
  };
  Column column_;
  Gtk::Box columnBox_{Gtk::ORIENTATION_VERTICAL, 12};
  HelpSearchField* search_ = nullptr;
  Gtk::Box indexSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<HelpSectionIndex> index_;
  Gtk::Separator divider_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow detailScroll_;
  Gtk::Box detailOuter_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::unique_ptr<Gtk::Box> detailSlot_;
  sigc::connection localeWatch_;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
};

// The narrow help: the back button above one scrolling column of the
// header, the search and one expandable card per section.
class HelpViewPortrait : public Gtk::Box {
 public:
  HelpViewPortrait(LocaleScope& scope, NavigatorKey key, HelpCardMemory& cards);
  ~HelpViewPortrait() override;

  const std::string& query() const { return query_; }
  HelpSearchField& searchField() { return *search_; }

 private:
  void setQuery(const std::string& query);
  void rebuild();

  LocaleScope& scope_;
  NavigatorKey key_;
  HelpCardMemory& cardMemory_;
  std::string query_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  HelpSearchField* search_ = nullptr;
  Gtk::Box cardsSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Box> cards_;
  sigc::connection localeWatch_;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
};

// The help screen ("/help"): the wide layout from a window 900 wide, the
// narrow one below. Crossing 900 makes the other layout at the next idle
// step, its query and selection fresh; which cards were opened is kept for
// the screen's life.
class HelpView : public Gtk::Box {
 public:
  static constexpr int kLandscapeFrom = 900;

  HelpView(NavigatorKey key, LocaleScope& scope);
  ~HelpView() override;

  // The builder of the route "/help".
  static RouteBuilder routeBuilder(NavigatorKey key);

  // Null while the other layout is shown.
  HelpViewLandscape* landscape() const { return landscape_.get(); }
  HelpViewPortrait* portrait() const { return portrait_.get(); }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void place();

  NavigatorKey key_;
  LocaleScope& scope_;
  HelpCardMemory cards_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<WindowChromeScreen> screen_;
  std::unique_ptr<HelpViewLandscape> landscape_;
  std::unique_ptr<HelpViewPortrait> portrait_;
  DeferredRebuild rebuild_{[this] { place(); }};
};

}  // namespace lumarex::ui
