/*
 * Shows the progress of a running job from one set of inputs, with a button that calls back to the
 * host. update() stores new inputs and apply() derives the visible state from them: a total of 0
 * selects the spinner, another total the ring. A change of the locale scope runs apply() too,
 * because the progress text is set there and not bound like the label. The ring's draw handler and
 * the stop button read inputs_ when they run, so neither has to be connected again after an
 * update.
 */
#include "ui/features/place_indexing_banner/place_indexing_banner.hpp"

#include <algorithm>
#include <cmath>

#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

// Falls back to English when the scope's locale is not a supported one.
const AppLocalizations& catalogue(const LocaleScope& scope) {
  return lookupAppLocalizations(isSupportedLocale(scope.locale()) ? scope.locale() : std::string("en"));
}

}  // namespace

PlaceIndexingBanner::PlaceIndexingBanner(LocaleScope& scope, Inputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      scope_(scope),
      inputs_(std::move(inputs)),
      texts_(Gtk::ORIENTATION_VERTICAL, 2) {
  set_name("place-indexing-banner");
  spinner_.set_size_request(16, 16);
  ring_.set_size_request(16, 16);
  ring_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  // Radius 7 plus half the line width of 2 reaches 8, which just fits the 16 by 16 area. The arc
  // starts at twelve o'clock and runs clockwise: 30 of 120 done gives 0.25 and ends at three
  // o'clock.
  ring_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double f = fraction().value_or(0);
    setSourceColor(cr, themeColor(ring_, "lumarex_primary", Color(0xFF3F51B5)));
    cr->set_line_width(2);
    cr->arc(8, 8, 7, -M_PI / 2, -M_PI / 2 + 2 * M_PI * f);
    cr->stroke();
    return true;
  });
  label_.set_name("place-indexing-label");
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_xalign(0);
  label_.set_lines(1);
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(600));
  attributes.insert(weight);
  label_.set_attributes(attributes);
  bindLabel(scope_, label_, [this] { return catalogue(scope_).placeIndexRunningLabel(); });
  progress_.set_name("place-indexing-progress");
  progress_.set_ellipsize(Pango::ELLIPSIZE_END);
  progress_.set_xalign(0);
  progress_.get_style_context()->add_class("dim-label");
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.set_hexpand(true);
  texts_.pack_start(label_, false, false);
  texts_.pack_start(progress_, false, false);
  stop_ = std::make_unique<BaseButton>(
      scope_, [this] { return catalogue(scope_).placeIndexStopAction(); }, BaseButtonTone::ghost,
      [this] {
        if (inputs_.onStop) inputs_.onStop();
      });
  stop_->set_name("place-indexing-stop");
  stop_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(spinner_, false, false);
  pack_start(ring_, false, false);
  pack_start(texts_, true, true);
  pack_start(*stop_, false, false);
  // 16 at the start, 8 elsewhere.
  spinner_.set_margin_start(16);
  ring_.set_margin_start(16);
  stop_->set_margin_end(8);
  texts_.set_margin_top(8);
  texts_.set_margin_bottom(8);
  show_all_children();
  // mem_fun on a widget is tracked by sigc, so the connection ends with the banner even though the
  // scope lives on.
  scope_.signal_changed().connect(sigc::mem_fun(*this, &PlaceIndexingBanner::apply));
  apply();
}

// Defined here because the header only declares BaseButton, and the unique_ptr needs the full type
// to delete it.
PlaceIndexingBanner::~PlaceIndexingBanner() = default;

std::optional<double> PlaceIndexingBanner::fraction() const {
  if (inputs_.total == 0) return std::nullopt;
  // The zero test above keeps this from dividing by zero. The clamp holds a count that overshoots:
  // 130 of 120 gives 1, not 1.08.
  return std::clamp(static_cast<double>(inputs_.done) / static_cast<double>(inputs_.total), 0.0, 1.0);
}

void PlaceIndexingBanner::update(Inputs inputs) {
  inputs_ = std::move(inputs);
  apply();
}

void PlaceIndexingBanner::apply() {
  const bool known = inputs_.total != 0;
  spinner_.set_visible(!known);
  ring_.set_visible(known);
  if (known) {
    spinner_.stop();
  } else {
    spinner_.start();
  }
  progress_.set_visible(inputs_.total > 0);
  if (inputs_.total > 0) progress_.set_text(catalogue(scope_).duplicatesProgress(inputs_.done, inputs_.total));
  // The arc is no widget property, so GTK would not know that a new share needs a redraw.
  ring_.queue_draw();
}

bool PlaceIndexingBanner::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  setSourceColor(cr, themeColor(*this, "lumarex_surface_highest", Color(0xFFE0E0E0)));
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
