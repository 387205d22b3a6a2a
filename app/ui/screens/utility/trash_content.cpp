/*
 * Lists the trashed files and lets the user restore one, erase one or empty the trash, with each
 * piece of work running as a coroutine in the view's task scope. The three actions all end in
 * load(), which purges expired files, reads the list anew and calls showBody() to rebuild the body
 * from items_ and loadFailed_. A row's menu starts restore() or purge(), and the button in the app
 * bar starts confirmEmpty(); the last two ask first and report failure in a snack bar, while
 * restore() leaves its message above the list. Handlers that may fire late check a token that the
 * destructor revokes.
 */
#include "ui/screens/utility/trash_content.hpp"

#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/async.hpp"
#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "providers/albums/albums_provider.hpp"
#include "screen_logic/utility/trash_row_facts.hpp"
#include "ui/features/media_actions/media_action_dialogs.hpp"
#include "ui/screens/album/header/album_menu.hpp"
#include "ui/screens/utility/utility_load_failed_block.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/local_file_image.hpp"
#include "ui/widgets/window_aware_app_bar.hpp"

namespace lumarex::ui {

namespace {

constexpr int kSpinnerSize = 32;
constexpr int kThumbnail = 52;
constexpr int kThumbnailSide = 160;
constexpr double kThumbnailRadius = 6;
constexpr int kEmptyIcon = 48;

// Clips its child to a rounded square.
class RoundedClip : public Gtk::Box {
 public:
  RoundedClip(Gtk::Widget& child, double radius) : radius_(radius) { pack_start(child, true, true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    // The radius is held to half the shorter side so that the corner arcs never overlap: a 52 by
    // 52 box keeps radius 6, an 8 by 8 box gets 4 and becomes a circle.
    const double r = std::min(radius_, std::min(w, h) / 2);
    cr->save();
    cr->begin_new_sub_path();
    // The arcs run clockwise from the top right corner. Cairo joins each arc to the end of the one
    // before with a straight line, and these lines form the sides.
    cr->arc(w - r, r, r, -M_PI / 2, 0);
    cr->arc(w - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->clip();
    const bool handled = Gtk::Box::on_draw(cr);
    // Undoes the clip, which would otherwise also cut whatever is drawn next with this context.
    cr->restore();
    return handled;
  }

 private:
  double radius_;
};

}  // namespace

// Each function holds the provider by reference, so the provider has to outlive the returned
// operations and every copy of them.
TrashOperations TrashOperations::of(AlbumsProvider& albums) {
  return {
      .purgeExpired = [&albums] { return albums.purgeExpiredTrash(); },
      .load = [&albums] { return albums.loadTrash(); },
      .restore = [&albums](TrashedItem item) { return albums.restoreFromTrash(std::move(item)); },
      .purge = [&albums](TrashedItem item) { return albums.purgeFromTrash(std::move(item)); },
      .empty = [&albums] { return albums.emptyTrash(); },
  };
}

TrashContent::TrashContent(TrashContentServices services, std::function<void()> onClose, double horizontalPadding)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      services_(std::move(services)),
      onClose_(std::move(onClose)),
      horizontalPadding_(horizontalPadding) {
  ensureUtilityStyles();
  set_name("trash");
  // The lambdas below that capture this by reference are bound to the LocaleScope object itself,
  // not to the local name, so they stay valid after the constructor has returned for as long as
  // that object lives.
  LocaleScope& scope = services_.scope;
  auto alive = life_.token();
  auto* back = makeUtilityIconButton(
      scope, "trash-back", "go-previous-symbolic", [&scope] { return catalogueOf(scope).backButtonLabel(); }, true,
      [this, alive] {
        if (alive && onClose_) onClose_();
      });
  // Has to exist before the first showBody(), which sets its visibility without a null check.
  emptyButton_ = std::make_unique<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).trashEmptyAction(); }, BaseButtonTone::ghost,
      [this, alive] {
        if (alive) tasks_.start(confirmEmpty(), "Trash not emptied");
      });
  emptyButton_->set_name("trash-empty");
  // Keeps the button out of the show_all() below; showBody() alone decides whether it is seen.
  emptyButton_->set_no_show_all(true);
  auto* bar = Gtk::make_managed<WindowAwareAppBar>(
      services_.key, scope, [&scope] { return catalogueOf(scope).sidebarRecycleBinAction(); },
      WindowAwareAppBarOptions{.leading = back, .actions = {emptyButton_.get()}});
  bar->set_name("trash-app-bar");
  pack_start(*bar, false, false);
  bodySlot_.set_name("trash-body");
  pack_start(bodySlot_, true, true);
  showBody();
  show_all();
  // The rows' texts are made with them.
  localeChanged_ = scope.signal_changed().connect([this] { showBody(); });
  // The first load; every action reloads once it has ended.
  tasks_.start(load(), "Trash not listed");
}

TrashContent::~TrashContent() {
  life_.revoke();
  // The locale handler checks no token, so it has to be cut off here or a later language change
  // would call showBody() on a destroyed view.
  localeChanged_.disconnect();
  tasks_.stopAll();
}

Task<void> TrashContent::load() {
  try {
    // Expired files go first so that the list read next no longer holds them. Both calls share one
    // try block: if the purge throws, the list is not read and the load counts as failed.
    co_await services_.trash.purgeExpired();
    auto listed = co_await services_.trash.load();
    // Replaced only after both calls have succeeded. When a reload fails with three rows on
    // screen, those three rows stay.
    items_ = std::move(listed);
    loadFailed_ = false;
  } catch (const Cancelled&) {
    // Leaves without showBody(), so a cancelled load changes neither the state nor the widgets.
    throw;
  } catch (...) {
    log::failure("Trash: cannot list", std::current_exception());
    loadFailed_ = true;
  }
  showBody();
}

void TrashContent::retry() {
  // Without the reset showBody() would go on showing an old list; with both fields cleared it
  // shows the spinner until load() ends.
  items_.reset();
  loadFailed_ = false;
  showBody();
  tasks_.start(load(), "Trash not listed");
}

// The item is taken by value so that the coroutine keeps its own copy while it is suspended; a
// reference into items_ would dangle once load() replaces the vector.
Task<void> TrashContent::restore(TrashedItem item) {
  bool restored = false;
  try {
    restored = co_await services_.trash.restore(item);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Trash: restore failed", std::current_exception());
  }
  if (restored) {
    restoreMessage_.reset();
  } else {
    // A refusal and an exception end in the same message. It is set before load() because the
    // showBody() there builds the label from it, and it stays until a later restore succeeds, as
    // purging and emptying leave it alone.
    restoreMessage_ = catalogueOf(services_.scope).trashRestoreBlocked();
  }
  co_await load();
}

Task<void> TrashContent::purge(TrashedItem item) {
  // The dialog's text function holds its own copy of the name, independent of this coroutine's
  // frame.
  const std::string name = item.fileName;
  auto yes = co_await askWithDialog(
      services_.key, [](const AppLocalizations& t) { return t.trashDeleteNowConfirmTitle(); },
      [name](const AppLocalizations& t) { return t.trashDeleteNowConfirmBody(name); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.trashDeleteNowAction(); }, BaseButtonTone::secondary,
      BaseButtonTone::danger, "trash-purge-dialog");
  // Only a plain yes goes on; any other answer ends here with nothing erased and no reload.
  if (yes != true) co_return;
  bool failed = false;
  try {
    // The operation answers whether the file is gone, so the answer is negated; an exception
    // counts as failure as well.
    failed = !co_await services_.trash.purge(item);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Trash: purge failed", std::current_exception());
    failed = true;
  }
  // Reloads after a failure too, so that the rows are read anew before the message appears.
  co_await load();
  if (failed) showMessage(catalogueOf(services_.scope).storageOperationFailedMessage());
}

Task<void> TrashContent::confirmEmpty() {
  auto yes = co_await askWithDialog(
      services_.key, [](const AppLocalizations& t) { return t.trashEmptyConfirmTitle(); },
      [](const AppLocalizations& t) { return t.trashEmptyConfirmBody(); },
      [](const AppLocalizations& t) { return t.cancelButton(); },
      [](const AppLocalizations& t) { return t.trashEmptyAction(); }, BaseButtonTone::secondary,
      BaseButtonTone::primary, "trash-empty-dialog");
  if (yes != true) co_return;
  bool failed = false;
  try {
    co_await services_.trash.empty();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    log::failure("Trash: emptying failed", std::current_exception());
    failed = true;
  }
  co_await load();
  // The answer of empty() is not used; the reload is the judge. If five files were listed and two
  // are still there afterwards, the user is told. A reload that fails keeps the old rows and
  // therefore counts as a failure too.
  if (!failed && items_) failed = !items_->empty();
  if (failed) showMessage(catalogueOf(services_.scope).storageOperationFailedMessage());
}

void TrashContent::showMessage(std::string text) {
  // Without a messenger the message is dropped silently.
  if (SnackBarHost* host = services_.key.messenger()) host->showInstead(SnackBar{.text = std::move(text)});
}

void TrashContent::showBody() {
  // Offered only when a list has been read and holds something: hidden during the spinner, the
  // error block and the empty state.
  emptyButton_->set_visible(items_ && !items_->empty());
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  // A failure takes over the body only when there is no list to keep. After a failed reload items_
  // is still set, so the branches below show the old rows again.
  if (loadFailed_ && !items_) {
    body_ = Body::error;
    bodyWidget_ = std::make_unique<UtilityLoadFailedBlock>(
        services_.scope, "trash-load-failed", true, [this] { retry(); }, 0);
  } else if (!items_) {
    body_ = Body::spinner;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("trash-spinner");
    spinner->set_size_request(kSpinnerSize, kSpinnerSize);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*spinner, true, true);
    bodyWidget_ = std::move(box);
  } else if (items_->empty()) {
    body_ = Body::empty;
    bodyWidget_ = buildEmpty();
  } else {
    body_ = Body::list;
    bodyWidget_ = buildList();
  }
  bodyWidget_->set_vexpand(true);
  bodySlot_.pack_start(*bodyWidget_, true, true);
  // Needed for every body built after the constructor's own show_all(), since new GTK 3 widgets
  // start hidden.
  bodyWidget_->show_all();
}

std::unique_ptr<Gtk::Widget> TrashContent::buildEmpty() {
  LocaleScope& scope = services_.scope;
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("trash-empty-block");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_border_width(32);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_DIALOG);
  image->set_pixel_size(kEmptyIcon);
  image->set_opacity(0.38);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_name("trash-empty-title");
  title->get_style_context()->add_class(utility_class::title);
  bindLabel(scope, *title, [&scope] { return catalogueOf(scope).emptyRecycleBinTitle(); });
  auto* text = Gtk::make_managed<Gtk::Label>();
  text->set_name("trash-empty-text");
  text->set_line_wrap(true);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_max_width_chars(40);
  text->get_style_context()->add_class(utility_class::muted);
  bindLabel(scope, *text, [&scope] { return catalogueOf(scope).emptyRecycleBinDescription(); });
  box->pack_start(*image, false, false);
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  return box;
}

std::unique_ptr<Gtk::Widget> TrashContent::buildList() {
  const AppLocalizations& texts = catalogueOf(services_.scope);
  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_name("trash-list");
  const int padding = static_cast<int>(std::lround(horizontalPadding_));
  // Applied to the single children and not to the column, so that the rows are inset while the
  // scroller, and with it the scroll bar, reaches the edge.
  auto pad = [padding](Gtk::Widget& w) {
    w.set_margin_start(padding);
    w.set_margin_end(padding);
  };
  if (restoreMessage_) {
    auto* blocked = Gtk::make_managed<Gtk::Label>();
    blocked->set_name("trash-restore-message");
    blocked->set_text(*restoreMessage_);
    blocked->set_xalign(0);
    blocked->set_line_wrap(true);
    blocked->get_style_context()->add_class(utility_class::urgent);
    blocked->set_margin_top(8);
    pad(*blocked);
    column->pack_start(*blocked, false, false);
  }
  auto* summary = Gtk::make_managed<Gtk::Label>();
  summary->set_name("trash-summary");
  summary->set_text(texts.trashSummary(static_cast<std::int64_t>(items_->size())));
  summary->set_xalign(0);
  summary->get_style_context()->add_class(utility_class::muted);
  // The first label carries the 8 pixels at the top. With a message above it the summary adds
  // none, and the column's own spacing of 8 parts the two.
  summary->set_margin_top(restoreMessage_ ? 0 : 8);
  pad(*summary);
  column->pack_start(*summary, false, false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  pad(*rows);
  // The index serves only to name the row, from "trash-row:0" upwards; the handlers work on a copy
  // of the item.
  for (std::size_t i = 0; i < items_->size(); ++i) rows->pack_start(*buildRow((*items_)[i], i), false, false);
  scroller->add(*rows);
  column->pack_start(*scroller, true, true);
  return column;
}

// Returns a managed widget, which the container it is packed into will own.
Gtk::Widget* TrashContent::buildRow(const TrashedItem& item, std::size_t index) {
  LocaleScope& scope = services_.scope;
  const AppLocalizations& texts = catalogueOf(scope);
  // The clock is read while the row is built, so the facts stand still until the next showBody()
  // makes the rows again.
  const auto facts = utility::trashRowFacts(texts, item, localtime::fromClock(services_.clock.now()));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_name("trash-row:" + std::to_string(index));
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  // The trashed copy itself; a file that vanished keeps the placeholder.
  const PlaceholderColors colors{.primary = themeColor(*this, "lumarex_primary", Color(0xFF3F51B5)),
                                 .surface = themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF)),
                                 .surfaceContainerHighest = themeColor(*this, "lumarex_surface_highest")};
  // The picture is asked for with a thumbnail side of 160 but laid out at a requested 52 pixels.
  auto* picture = Gtk::make_managed<LocalFileImage>(
      services_.images, item.trashedPath, LocalFileImage::Options{.thumbnailSide = kThumbnailSide, .colors = colors});
  picture->set_name("trash-row-picture");
  picture->set_size_request(kThumbnail, kThumbnail);
  auto* clip = Gtk::make_managed<RoundedClip>(*picture, kThumbnailRadius);
  clip->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*clip, false, false);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  lines->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<Gtk::Label>();
  name->set_name("trash-row-name");
  // File names are the user's text: plain, never markup.
  name->set_text(item.fileName);
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_single_line_mode(true);
  auto* subtitle = Gtk::make_managed<Gtk::Label>();
  subtitle->set_name("trash-row-subtitle");
  subtitle->set_text(facts.subtitle);
  subtitle->set_xalign(0);
  subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
  subtitle->get_style_context()->add_class(facts.urgent ? utility_class::urgent : utility_class::muted);
  lines->pack_start(*name, false, false);
  lines->pack_start(*subtitle, false, false);
  row->pack_start(*lines, true, true);
  // Copied for the label function below, which may run when the item behind the reference is gone.
  const std::string fileName = item.fileName;
  // Built with an empty click handler: the real one needs the finished button as the anchor of its
  // menu and is connected below.
  auto* more =
      makeUtilityIconButton(scope, "trash-row-menu", "view-more-symbolic",
                            [&scope, fileName] { return catalogueOf(scope).trashRowMenuLabel(fileName); }, true, {});
  auto alive = life_.token();
  // The item is captured by value, since a reload replaces the vector that the reference points
  // into.
  more->signal_clicked().connect([this, alive, more, item] {
    if (alive) openRowMenu(*more, item);
  });
  row->pack_start(*more, false, false);
  return row;
}

void TrashContent::openRowMenu(Gtk::Widget& anchor, const TrashedItem& item) {
  LocaleScope& scope = services_.scope;
  auto alive = life_.token();
  // The actions carry their own token and copy of the item, so they do not depend on the row,
  // which a reload may remove while the menu is open.
  std::vector<AlbumMenuRow> rows{
      {.name = "trash-menu-restore",
       .label = [&scope] { return catalogueOf(scope).trashRestoreAction(); },
       .action =
           [this, alive, item] {
             // Started in tasks_ and not in the menu, so the work goes on after the menu has
             // closed and is stopped with the view.
             if (alive) tasks_.start(restore(item), "Trash item not restored");
           }},
      {.name = "trash-menu-purge",
       .label = [&scope] { return catalogueOf(scope).trashDeleteNowAction(); },
       .action =
           [this, alive, item] {
             if (alive) tasks_.start(purge(item), "Trash item not erased");
           }},
  };
  openAlbumMenu(anchor, scope, std::move(rows), "trash-row-menu-panel");
}

}  // namespace lumarex::ui
