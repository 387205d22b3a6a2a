/*
 * Shows how much of the storage quota is used, as text, a bar and a warning. Everything displayed
 * derives from `use_`, which refresh() recomputes whenever the sync source or the locale signals a
 * change; it then sets the labels, the warning's style and the panel's visibility. The bar keeps
 * no state of its own and reads the panel's `use_` when it draws, so refresh() must also queue a
 * redraw.
 */
#include "ui/screens/account/account_storage_panel.hpp"

#include <cmath>

#include "providers/neighbours/sync_status_source.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/account/account_styles.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr int kBarHeight = 8;

// The accent of a level. The theme's sheet has no tertiary colour today;
// the secondary one stands in for it.
Color accentOf(Gtk::Widget& widget, AccountStorageLevel level) {
  switch (level) {
    case AccountStorageLevel::full:
      return themeColor(widget, "lumarex_error");
    case AccountStorageLevel::nearlyFull:
      return themeColor(widget, "lumarex_tertiary", themeColor(widget, "lumarex_secondary"));
    case AccountStorageLevel::normal:
      break;
  }
  return themeColor(widget, "lumarex_primary");
}

// Only lays the path; the caller sets the colour and fills. Two half circles are joined by
// straight edges: for 100 by 8 the radius is 4 and the centres lie at x = 4 and x = 96. The second
// arc ends at a smaller angle than it starts from, which cairo reads as going on through a full
// turn.
void roundedBar(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  const double r = height / 2;
  cr->begin_new_sub_path();
  cr->arc(r, r, r, M_PI / 2, 3 * M_PI / 2);
  cr->arc(width - r, r, r, 3 * M_PI / 2, M_PI / 2);
  cr->close_path();
}

}  // namespace

AccountStoragePanel::Bar::Bar(AccountStoragePanel& panel) : panel_(panel) {
  set_name("account-storage-bar");
  set_size_request(-1, kBarHeight);
}

bool AccountStoragePanel::Bar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width(), height = get_allocated_height();
  if (!panel_.use_ || width <= 0) return true;
  roundedBar(cr, width, height);
  setSourceColor(cr, themeColor(*this, "lumarex_on_surface").withAlpha(30));
  cr->fill();
  // Rounded to whole pixels: at width 300 a fraction of 0.5 fills 150, while 0.001 gives 0.3,
  // rounds to 0 and leaves the bare track.
  const double filled = std::round(width * panel_.use_->fraction);
  if (filled <= 0) return true;
  // Fills the full-width shape through a clip, so the left end keeps the track's curve even when
  // the filled part is narrower than that curve. The restore drops the clip again.
  cr->save();
  cr->rectangle(0, 0, filled, height);
  cr->clip();
  roundedBar(cr, width, height);
  setSourceColor(cr, accentOf(*this, panel_.use_->level));
  cr->fill();
  cr->restore();
  return true;
}

// `bar_` receives the panel before it is fully built; its constructor may store the reference but
// must not read through it.
AccountStoragePanel::AccountStoragePanel(LocaleScope& scope, SyncStatusSource& sync)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), scope_(scope), sync_(sync), bar_(*this) {
  ensureAccountStyles();
  set_name("account-storage-panel");
  get_style_context()->add_class(account_class::panel);
  get_style_context()->add_class(account_class::padded);
  // Keeps a parent's show_all() from revealing the panel when there is nothing to show. Visibility
  // belongs to refresh(), which is why the children are shown one by one below.
  set_no_show_all(true);

  icon_.set_from_icon_name("weather-overcast-symbolic", Gtk::ICON_SIZE_BUTTON);
  title_.set_name("account-storage-title");
  title_.get_style_context()->add_class(textRoleClass("titleSmall"));
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  usage_.set_name("account-storage-usage");
  usage_.get_style_context()->add_class(textRoleClass("bodySmall"));
  usage_.set_xalign(1);
  usage_.set_line_wrap(true);
  usage_.set_justify(Gtk::JUSTIFY_RIGHT);
  header_.pack_start(icon_, false, false);
  header_.pack_start(title_, true, true);
  header_.pack_start(usage_, false, false);
  message_.set_name("account-storage-message");
  message_.get_style_context()->add_class(textRoleClass("bodySmall"));
  message_.set_xalign(0);
  message_.set_line_wrap(true);
  message_.set_no_show_all(true);
  pack_start(header_, false, false);
  pack_start(bar_, false, false);
  pack_start(message_, false, false);
  header_.show_all();
  bar_.show();

  syncWatch_ = sync_.signal_changed().connect([this] { refresh(); });
  localeWatch_ = scope_.signal_changed().connect([this] { refresh(); });
  refresh();
}

// The handlers are lambdas holding `this`, which sigc++ does not track, so they must be
// disconnected before the panel goes.
AccountStoragePanel::~AccountStoragePanel() {
  syncWatch_.disconnect();
  localeWatch_.disconnect();
}

void AccountStoragePanel::refresh() {
  // Cleared first, so a missing status leaves no old figures behind and the panel hides.
  use_.reset();
  // Without a status (or a sync engine) nothing is known of the use,
  // whatever the quota.
  if (const auto status = sync_.storageStatus()) {
    use_ = accountStorageUse(syncStorageQuotaGb(sync_, std::nullopt), status->usedStorageBytes);
  }
  set_visible(use_.has_value());
  if (!use_) return;
  const AppLocalizations& texts = catalogueOf(scope_);
  title_.set_text(texts.accountStorageTitle());
  usage_.set_text(texts.accountStorageUsage(formatByteSize(use_->usedBytes), formatByteSize(use_->quotaBytes)));
  auto message = message_.get_style_context();
  // The label is reused, so both classes go before one is added; otherwise a step from full back
  // to nearly full would leave it with both colours.
  message->remove_class(account_class::nearlyFull);
  message->remove_class(account_class::full);
  switch (use_->level) {
    case AccountStorageLevel::full:
      message_.set_text(texts.accountStorageFull());
      message->add_class(account_class::full);
      break;
    case AccountStorageLevel::nearlyFull:
      message_.set_text(texts.accountStorageNearlyFull(formatByteSize(use_->remainingBytes())));
      message->add_class(account_class::nearlyFull);
      break;
    case AccountStorageLevel::normal:
      message_.set_text("");
      break;
  }
  message_.set_visible(use_->level != AccountStorageLevel::normal);
  bar_.queue_draw();
}

}  // namespace lumarex::ui
