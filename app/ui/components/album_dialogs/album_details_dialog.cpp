/*
 * Shows an album's counts, dates and storage as a flow of small tiles with nothing to edit. Each
 * tile takes its label and value as functions bound to the locale scope, so the texts can be
 * worked out again for another language. The album comes in by value and the functions copy the
 * fields they need, so the figures stay as they were when the dialog was opened. Dates go through
 * mediumDateTime(), which joins an ICU date with the app's own time format.
 */
#include "ui/components/album_dialogs/album_details_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

#include "l10n/app_locale.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "screen_logic/format/media_date_format.hpp"
#include "themes/theme_css.hpp"
#include "ui/components/album_dialogs/album_dialog_parts.hpp"
#include "ui/components/base_dialog.hpp"
#include "ui/components/catalogue.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"

namespace lumarex::ui {
namespace {

constexpr int kTileMinWidth = 132;
constexpr int kTileMaxWidth = 176;

// The locale's medium date, ", " and its hour and minute, of the instant's
// local date and time.
std::string mediumDateTime(const LocaleScope& scope, localtime::Moment moment) {
  const int year = localtime::toLocal(localtime::fromClock(std::chrono::system_clock::now())).year;
  // An empty locale is treated as English.
  const MediaDateContext context = mediaDateContextFor(AppLocale::parse(scope.locale().empty() ? "en" : scope.locale()),
                                                       year, desktopUses24HourClock());
  const localtime::CivilTime civil = localtime::toLocal(moment);
  // The local fields as a UTC instant, formatted in UTC: ICU shows them as
  // they are.
  using namespace std::chrono;
  const sys_days day =
      year_month_day{std::chrono::year{civil.year}, std::chrono::month(civil.month), std::chrono::day(civil.day)};
  // A local time of 14:05 becomes 14:05 UTC on the same day, whatever the machine's time zone is.
  // Seconds are left out, as the text shows none.
  const auto instant = day + hours(civil.hour) + minutes(civil.minute);
  // UDate is a floating-point count of milliseconds since the start of 1970.
  const UDate at = static_cast<UDate>(duration_cast<milliseconds>(instant.time_since_epoch()).count());
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale(context.locale.c_str())));
  std::string date;
  // ICU may fail to create a format and return null; the date part then stays empty.
  if (format) {
    // A new format uses the machine's own time zone, which would shift the local fields a second
    // time and could show the neighbouring day near midnight.
    format->setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString text;
    format->format(at, text);
    text.toUTF8String(date);
  }
  // "Hmm" asks for the 24-hour clock, while "jmm" leaves the hour form to the locale. An unset
  // preference takes the second path.
  const char* timeSkeleton = context.use24HourClock.value_or(false) ? "Hmm" : "jmm";
  return date + ", " + formatDateSkeleton(context.locale, timeSkeleton, civil);
}

// A bordered box: a small secondary label above the value.
Gtk::Widget* makeTile(LocaleScope& scope, const std::string& name, TextSource label, TextSource value) {
  auto* tile = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  tile->set_name(name + "-tile");
  tile->get_style_context()->add_class(album_dialog_class::tile);
  tile->set_size_request(kTileMinWidth, -1);
  auto* caption = Gtk::manage(new Gtk::Label());
  caption->set_xalign(0);
  caption->set_line_wrap(true);
  caption->get_style_context()->add_class(css_class::muted);
  caption->get_style_context()->add_class(textRoleClass("labelSmall"));
  bindLabel(scope, *caption, std::move(label));
  auto* shown = Gtk::manage(new Gtk::Label());
  shown->set_name(name);
  shown->set_xalign(0);
  shown->set_line_wrap(true);
  shown->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Wide enough for a medium date and time; wraps inside the tile beyond.
  shown->set_max_width_chars(18);
  shown->get_style_context()->add_class(album_dialog_class::tileValue);
  bindLabel(scope, *shown, std::move(value));
  tile->pack_start(*caption, false, false);
  tile->pack_start(*shown, false, false);
  return tile;
}

// A flow box child never wider than the tiles may be.
class TileSlot : public Gtk::FlowBoxChild {
 protected:
  // The minimum is clamped first because it is then the lower bound for the natural width. A child
  // that asks for 90 and 210 gets 132 and 176.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::FlowBoxChild::get_preferred_width_vfunc(minimum, natural);
    minimum = std::clamp(minimum, kTileMinWidth, kTileMaxWidth);
    natural = std::clamp(natural, minimum, kTileMaxWidth);
  }
};

}  // namespace

Task<void> showAlbumDetailsDialog(NavigatorKey key, Album album) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  co_await showDialog(key, [=](Route&) -> std::unique_ptr<Gtk::Widget> {
    ensureAlbumDialogStyles();
    LocaleScope& scope = navigator->root().localeScope();
    // Looks the catalogue up on each call, so the texts follow the current locale. The written
    // return type keeps the result a reference; without it the lambda would return a copy.
    auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    column->set_name("album-details-content");
    auto* heading = makeDialogLabel("album-details-heading", {album_dialog_class::heading});
    bindLabel(scope, *heading, [texts] { return texts().albumDetailsSectionTitle(); });
    column->pack_start(*heading, false, false);
    auto* tiles = Gtk::manage(new Gtk::FlowBox());
    tiles->set_name("album-details-tiles");
    tiles->set_selection_mode(Gtk::SELECTION_NONE);
    tiles->set_row_spacing(12);
    tiles->set_column_spacing(12);
    // Tiles need not share one width; each keeps its own within the limits of TileSlot.
    tiles->set_homogeneous(false);
    // With five tiles these limits allow anything from three lines (2, 2 and 1) to a single line
    // of five.
    tiles->set_min_children_per_line(2);
    tiles->set_max_children_per_line(5);
    const std::string lastAdded = "album-details-last-added";
    const auto add = [&](Gtk::Widget* tile) {
      // A flow box wraps a plain widget in a child of its own; passing a TileSlot instead is what
      // applies the width limits.
      auto* slot = Gtk::manage(new TileSlot());
      slot->add(*tile);
      // The tiles only show: nothing to focus or activate.
      slot->set_can_focus(false);
      tiles->add(*slot);
    };
    add(makeTile(
        scope, "album-details-photos", [texts] { return texts().photosLabel(); },
        [n = album.imageCount] { return std::to_string(n); }));
    add(makeTile(
        scope, "album-details-videos", [texts] { return texts().videosLabel(); },
        [n = album.videoCount] { return std::to_string(n); }));
    add(makeTile(
        scope, "album-details-created", [texts] { return texts().albumCreatedAtLabel(); },
        [&scope, at = album.createdAt.moment] { return mediumDateTime(scope, at); }));
    // An album without items shows the no-media text, since its update time would not tell of any
    // added item.
    add(makeTile(
        scope, lastAdded, [texts] { return texts().albumLastAddedLabel(); },
        [&scope, texts, empty = album.itemCount == 0, at = album.updatedAt.moment] {
          return empty ? texts().albumNoMediaYet() : mediumDateTime(scope, at);
        }));
    add(makeTile(
        scope, "album-details-storage", [texts] { return texts().albumStorageUsedLabel(); },
        [bytes = album.storageBytes] { return formatBytes(bytes); }));
    column->pack_start(*tiles, false, false);
    column->show_all();
    // The title is the user's album title, as plain text; no action buttons.
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [title = album.title] { return title; }, *column);
    dialog->set_name("album-details-dialog");
    return dialog;
  });
}

}  // namespace lumarex::ui
