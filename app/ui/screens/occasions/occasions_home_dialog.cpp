/*
 * Asks the user where home is and hands the answer back to the awaiting coroutine. The dialog's
 * content lists the candidate places as buttons, and a click removes the dialog's route with a
 * `HomeChoice` as its result. That result resumes `showOccasionsHomeDialog`, which turns it into
 * an optional. Three answers have to stay apart: a chosen home, a `HomeChoice` without a home
 * (work it out again), and no `HomeChoice` (cancelled).
 */
#include "ui/screens/occasions/occasions_home_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "screen_logic/occasions/occasion_entries.hpp"
#include "ui/screens/occasions/occasions_content.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

constexpr int kContentWidth = 400;
constexpr int kMaxListHeight = 360;

// Ellipsizing lets a long place name be cut to the row's width instead of widening the dialog.
Gtk::Label* plainLine(const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  return label;
}

class HomeDialogContent : public Gtk::Box {
 public:
  // The label bindings keep `scope` by reference, so it has to outlive this box. `inputs` ends
  // with the constructor, so whatever a later callback needs is copied into its closure.
  HomeDialogContent(LocaleScope& scope, Navigator* navigator, Route* route, HomeDialogInputs inputs)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), navigator_(navigator), route_(route) {
    set_size_request(kContentWidth, -1);
    auto* body = Gtk::make_managed<Gtk::Label>();
    body->set_name("occasions-home-body");
    body->set_line_wrap(true);
    body->set_xalign(0);
    body->set_max_width_chars(50);
    bindLabel(scope, *body, [&scope] { return catalogueOf(scope).occasionsSetHomeBody(); });
    pack_start(*body, false, false);
    if (inputs.candidates.empty()) {
      auto* none = Gtk::make_managed<Gtk::Label>();
      none->set_name("occasions-home-none");
      none->set_line_wrap(true);
      none->set_xalign(0);
      none->set_max_width_chars(50);
      none->get_style_context()->add_class(utility_class::muted);
      bindLabel(scope, *none, [&scope] { return catalogueOf(scope).occasionsHomeCandidatesEmpty(); });
      pack_start(*none, false, false);
    } else {
      auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      // The list is as tall as its rows up to `kMaxListHeight`; beyond that it scrolls. Without
      // the propagated natural height a short list would not get the room its rows ask for.
      scroller->set_propagate_natural_height(true);
      scroller->set_max_content_height(kMaxListHeight);
      auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      for (const HomeLocation& candidate : inputs.candidates) {
        // The match is exact on both coordinates, with no tolerance: a current home that differs
        // from a candidate even slightly leaves that row unmarked, and with no current home no row
        // is marked.
        const bool selected =
            inputs.current && inputs.current->lat == candidate.lat && inputs.current->lon == candidate.lon;
        // The candidate's name and days in the scope's language.
        auto name = [&scope, candidate] {
          // A place with an empty label counts as no place, so the row shows its coordinates
          // rather than a blank title. The text is worked out at each call, so it comes from the
          // catalogue then in use.
          const AppLocalizations& texts = catalogueOf(scope);
          return candidate.place && !candidate.place->label().empty()
                     ? candidate.place->label()
                     : occasions::coordinatesText(candidate.lat, candidate.lon, texts);
        };
        auto days = [&scope, days = candidate.days] { return catalogueOf(scope).occasionsHomeCandidateDays(days); };
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->set_name(occasions::homeCandidateKey(candidate));
        row->get_style_context()->add_class(utility_class::row);
        if (selected) row->get_style_context()->add_class("selected");
        row->set_relief(Gtk::RELIEF_NONE);
        // Title and days are joined into one spoken name, so that a row is announced as a whole: a
        // title "Lisbon" is followed by a comma and the days text.
        bindAccessibleName(scope, *row, [name, days] { return name() + ", " + days(); });
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(selected ? "go-home-symbolic" : "find-location-symbolic", Gtk::ICON_SIZE_BUTTON);
        image->set_pixel_size(20);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
        // Place names are plain text, never markup.
        auto* title = plainLine("home-candidate-title");
        bindLabel(scope, *title, name);
        title->get_style_context()->add_class(utility_class::rowTitle);
        auto* subtitle = plainLine("home-candidate-days");
        bindLabel(scope, *subtitle, days);
        subtitle->get_style_context()->add_class(utility_class::muted);
        column->pack_start(*title, false, false);
        column->pack_start(*subtitle, false, false);
        line->pack_start(*image, false, false);
        line->pack_start(*column, true, true);
        row->add(*line);
        row->signal_clicked().connect([this, candidate] { close(HomeChoice{candidate}); });
        list->pack_start(*row, false, false);
      }
      scroller->add(*list);
      pack_start(*scroller, false, false);
    }
    auto* cancel = Gtk::make_managed<BaseButton>(
        scope, [&scope] { return catalogueOf(scope).cancelButton(); }, BaseButtonTone::ghost,
        [this] { closeWithout(); });
    cancel->set_name("occasions-home-cancel");
    actions_.push_back(cancel);
    // The answer here is a `HomeChoice` whose `home` is empty, which is not the same as Cancel's
    // empty result: the caller gets an optional that holds a value.
    if (inputs.overrideSet) {
      auto* clear = Gtk::make_managed<BaseButton>(
          scope, [&scope] { return catalogueOf(scope).occasionsClearHomeAction(); }, BaseButtonTone::primary,
          [this] { close(HomeChoice{std::nullopt}); });
      clear->set_name("occasions-home-clear");
      actions_.push_back(clear);
    }
    // The action buttons are not children of this box, so this call does not reach them; the
    // dialog receives them through `actions()`.
    show_all();
  }

  std::vector<Gtk::Widget*> actions() const { return actions_; }

 private:
  // The route is looked up by pointer before it is dereferenced, so a second click after the
  // dialog has left the navigator does nothing. Removing the route may take this widget with it,
  // so nothing is touched afterwards.
  void close(HomeChoice choice) {
    if (navigator_->contains(route_)) navigator_->removeRoute(*route_, RouteResult(std::move(choice)));
  }
  void closeWithout() {
    if (navigator_->contains(route_)) navigator_->removeRoute(*route_, RouteResult());
  }

  Navigator* navigator_;
  Route* route_;
  std::vector<Gtk::Widget*> actions_;
};

}  // namespace

// With no navigator behind the key there is nowhere to show the dialog, and the caller gets the
// same empty answer as for Cancel.
Task<std::optional<HomeChoice>> showOccasionsHomeDialog(NavigatorKey key, HomeDialogInputs inputs) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  // The builder captures by value, so it holds its own copy of `inputs` and `key`. The scope is
  // read from the navigator's root when the dialog is built.
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    auto* content = Gtk::make_managed<HomeDialogContent>(scope, navigator, &route, inputs);
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).occasionsSetHomeTitle(); }, *content, content->actions());
    dialog->set_name("occasions-home-dialog");
    return dialog;
  });
  co_return resultAs<HomeChoice>(result);
}

}  // namespace lumarex::ui
