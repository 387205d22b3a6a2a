/*
 * Leads a visitor from a link's token to the album's pictures as a small state machine over
 * stage_. The first mapping starts probe, which ends in the gone, error or password stage or goes
 * on to open; open fetches the contents and enters ready. enter sets the stage and rebuilds the
 * body from it, while updatePrompt changes the password prompt in place. In the ready stage a
 * broken tile or a click leads to refreshIfStale, which renews contents that have grown old. Tasks
 * run in tasks_, and idle callbacks check life_ before they touch the screen.
 */
#include "ui/screens/sharing/shared_album/shared_album_view.hpp"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/cancelled.hpp"
#include "l10n/app_localizations.hpp"
#include "services/api/api_exception.hpp"
#include "services/sharing/album_share_link_repository.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/sharing/shared_album/shared_album_fullscreen.hpp"
#include "ui/screens/sharing/shared_album/shared_album_gallery.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/window_aware_app_bar.hpp"

namespace lumarex::ui {
namespace {

// passwordPrompt takes its two margins of 24 off this and requests 332 for the column.
constexpr int kPromptWidth = 380;

void ensureViewStyles() {
  static bool added = false;
  if (added) return;
  added = addScreenStyleSheet(".shared-album-faint { opacity: 0.45; }\n");
}

// Markup is off so that a title holding characters such as & or < is shown as it is written.
Gtk::Label* centredText(const std::string& name, std::initializer_list<std::string> classes) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_use_markup(false);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_xalign(0.5f);
  label->set_max_width_chars(44);
  for (const std::string& style : classes) label->get_style_context()->add_class(style);
  return label;
}

// A probe answer's fields, each of the type it must have; none of a wrong
// type is taken as absent.
struct ProbeAnswer {
  std::optional<std::string> albumTitle;
  bool requiresPassword = false;
};

// An absent or null field keeps its default, so {"albumTitle": null} means no title and no
// password. A wrong type throws, and probe treats that like a failed request without a status.
ProbeAnswer readProbe(const nlohmann::ordered_json& data) {
  ProbeAnswer answer;
  if (!data.is_object()) throw std::runtime_error("the link's answer is not an object");
  if (const auto title = data.find("albumTitle"); title != data.end() && !title->is_null()) {
    if (!title->is_string()) throw std::runtime_error("the link's album title is not a text");
    answer.albumTitle = title->get<std::string>();
  }
  if (const auto needs = data.find("requiresPassword"); needs != data.end() && !needs->is_null()) {
    if (!needs->is_boolean()) throw std::runtime_error("the link's password flag is not a boolean");
    answer.requiresPassword = needs->get<bool>();
  }
  return answer;
}

}  // namespace

SharedAlbumView::SharedAlbumView(NavigatorKey key, LocaleScope& scope, SharedAlbumServices services, std::string token)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      key_(std::move(key)),
      scope_(scope),
      services_(std::move(services)),
      token_(std::move(token)) {
  ensureComponentStyles();
  ensureViewStyles();
  set_name("SharedAlbumView");
  get_style_context()->add_class(css_class::page);
  page_.pack_start(barSlot_, false, false);
  body_.set_name("shared-album-body");
  page_.pack_start(body_, true, true);
  footer_.set_name("shared-album-footer");
  footer_.set_use_markup(false);
  footer_.set_justify(Gtk::JUSTIFY_CENTER);
  footer_.set_margin_top(8);
  footer_.set_margin_bottom(12);
  footer_.get_style_context()->add_class(css_class::muted);
  footer_.get_style_context()->add_class(textRoleClass("bodySmall"));
  // show_all must not reveal the footer; rebuild decides by the stage.
  footer_.set_no_show_all(true);
  bindLabel(scope_, footer_, [this] { return catalogueOf(scope_).sharedAlbumFooter(); });
  page_.pack_start(footer_, false, false);
  screen_ = std::make_unique<WindowChromeScreen>(true, page_);
  pack_start(*screen_, true, true);
  // The bar may be showing the app's title in the old language, and the prompt's note is plain
  // text rather than a bound label, so both are made again here.
  localeWatch_ = scope_.signal_changed().connect([this] {
    showBar();
    updatePrompt();
  });
  showBar();
  rebuild();
  show_all();
  // A widget can be mapped more than once; the flag keeps the probe to the first time. The idle
  // step lets the mapping finish before the stage can change.
  signal_map().connect([this] {
    if (probeStarted_) return;
    probeStarted_ = true;
    Glib::signal_idle().connect_once([this, alive = life_.token()] {
      if (alive) tasks_.start(probe(), "Opening a public album failed");
    });
  });
}

// Revoking life_ first turns idle callbacks that are still queued into no-ops, and the locale
// handler and the tasks are cut off before the members they use are destroyed.
SharedAlbumView::~SharedAlbumView() {
  life_.revoke();
  localeWatch_.disconnect();
  tasks_.stopAll();
  // The password goes with the screen.
  password_->set_text("");
}

RouteBuilder SharedAlbumView::routeBuilder(NavigatorKey key, SharedAlbumServices services, std::string token) {
  // The builder owns its copies of the services and the token and passes copies on, so it can run
  // more than once. Without a navigator there is no locale scope to use, and an empty box takes
  // the screen's place.
  return [key, services = std::move(services), token = std::move(token)](Route&) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = key.navigator();
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    return std::make_unique<SharedAlbumView>(key, navigator->root().localeScope(), services, token);
  };
}

std::string SharedAlbumView::title() const {
  return albumTitle_ ? *albumTitle_ : catalogueOf(scope_).appTitle();
}

// The client is made at the first request and then kept, so probe, open and renew share one
// repository.
AlbumShareLinkRepository& SharedAlbumView::repository() {
  if (!repository_) repository_ = std::make_unique<AlbumShareLinkRepository>(services_.makeApiClient());
  return *repository_;
}

// An empty field counts as no password, which is also what open sends for an album that asked for
// none.
std::optional<std::string> SharedAlbumView::password() const {
  std::string typed = password_->get_text();
  if (typed.empty()) return std::nullopt;
  return typed;
}

// Without a notice the error page falls back to its general description, and the prompt hides its
// note.
std::optional<std::string> SharedAlbumView::noticeText() const {
  if (!notice_) return std::nullopt;
  const AppLocalizations& texts = catalogueOf(scope_);
  return *notice_ == Notice::tooManyAttempts ? texts.sharedAlbumTooManyAttempts() : texts.sharedAlbumOpenFailed();
}

Task<void> SharedAlbumView::probe() {
  // A retry from a final page goes back to the spinner and drops the old notice before it asks
  // again.
  if (stage_ == Stage::error || stage_ == Stage::gone) {
    notice_.reset();
    enter(Stage::loading);
  }
  std::optional<ProbeAnswer> answer;
  std::optional<int> status;
  try {
    answer = readProbe(co_await repository().probeSharedAlbum(token_));
  } catch (const Cancelled&) {
    // Rethrown so that a stopped task ends here, without being taken for a failure that changes
    // the stage.
    throw;
  } catch (const ApiException& error) {
    status = error.statusCode();
  } catch (...) {
  }
  if (!answer) {
    // An empty status equals no number, so network failures and malformed answers fall through to
    // the error page with its general text. The notice for 429 is set before enter, because the
    // page built there reads it.
    if (status == 404) {
      enter(Stage::gone);
    } else {
      notice_.reset();
      if (status == 429) notice_ = Notice::tooManyAttempts;
      enter(Stage::error);
    }
    co_return;
  }
  // The title is known before the password is, so the bar can already name the album above the
  // prompt.
  albumTitle_ = answer->albumTitle;
  showBar();
  if (answer->requiresPassword) {
    enter(Stage::password);
    co_return;
  }
  co_await open();
}

// Runs both from probe, for an album without a password, and from the prompt. What a failure does
// depends on which: the prompt stays and shows a note, while elsewhere the whole page changes.
Task<void> SharedAlbumView::open() {
  opening_ = true;
  wrongPassword_ = false;
  notice_.reset();
  updatePrompt();
  std::optional<SharedAlbumContents> opened;
  std::optional<int> status;
  try {
    opened = co_await repository().openSharedAlbum(token_, password());
  } catch (const Cancelled&) {
    throw;
  } catch (const ApiException& error) {
    status = error.statusCode();
  } catch (...) {
  }
  if (opened) {
    // An empty title in the contents leaves the one from the probe in place.
    if (!opened->title.empty()) albumTitle_ = opened->title;
    contents_ = std::move(opened);
    // The age that refreshIfStale measures starts here.
    openedAt_ = services_.clock->now();
    opening_ = false;
    showBar();
    enter(Stage::ready);
    co_return;
  }
  // With the prompt on screen, failures other than 404 are shown through updatePrompt and not
  // enter, since a rebuild would replace the field the visitor is typing in.
  const bool asking = stage_ == Stage::password;
  opening_ = false;
  // A 401 without a prompt means the link wants a password although the probe did not say so; the
  // prompt then opens with no wrong-password note.
  if (status == 401) {
    if (asking) {
      wrongPassword_ = true;
      updatePrompt();
    } else {
      enter(Stage::password);
    }
  } else if (status == 404) {
    enter(Stage::gone);
  } else if (status == 429) {
    notice_ = Notice::tooManyAttempts;
    if (asking) {
      updatePrompt();
    } else {
      enter(Stage::error);
    }
  } else if (asking) {
    notice_ = Notice::openFailed;
    updatePrompt();
  } else {
    notice_.reset();
    enter(Stage::error);
  }
}

// Renews the contents only when both they and the last attempt are at least kStaleAfter old;
// contents never opened are not renewed. While a renewal runs, the age checks are skipped and the
// caller goes straight to refresh_.run.
Task<void> SharedAlbumView::refreshIfStale() {
  if (!refresh_.running()) {
    const Clock::WallTime now = services_.clock->now();
    if (!openedAt_ || now - *openedAt_ < kStaleAfter ||
        (lastRefreshAttempt_ && now - *lastRefreshAttempt_ < kStaleAfter)) {
      co_return;
    }
    // Noted before the request, so a failed renewal also holds off the next one. A grid full of
    // broken tiles therefore does not send one request per tile.
    lastRefreshAttempt_ = now;
  }
  co_await refresh_.run([this] { return tasks_.run(renew(), "Renewing a public album failed"); });
}

Task<void> SharedAlbumView::renew() {
  std::optional<SharedAlbumContents> fresh;
  try {
    fresh = co_await repository().openSharedAlbum(token_, password());
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The old contents stay.
  }
  if (!fresh) co_return;
  // Read before contents_ is replaced, since the choice below needs both the old and the new
  // state.
  const bool wasEmpty = !contents_ || contents_->media.empty();
  contents_ = std::move(fresh);
  openedAt_ = services_.clock->now();
  // The stage may have moved on during the request; the new contents are kept, but the page is
  // left alone.
  if (stage_ != Stage::ready) co_return;
  // From pictures to pictures the gallery stays and reuses its unchanged tiles. A change to or
  // from an empty album swaps the grid and the message, which takes a rebuild.
  if (gallery_ != nullptr && !wasEmpty && !contents_->media.empty()) {
    gallery_->setMedia(contents_->media);
  } else {
    rebuild();
  }
}

// Matches by id because a renewal may have changed the item's addresses. An item that is no longer
// in the album is returned as it was given.
SharedAlbumItem SharedAlbumView::current(const SharedAlbumItem& item) const {
  if (contents_) {
    for (const SharedAlbumItem& candidate : contents_->media) {
      if (candidate.id == item.id) return candidate;
    }
  }
  return item;
}

// The item is taken by value: the tile that holds the original may be removed while the renewal is
// awaited.
Task<void> SharedAlbumView::openFullscreen(SharedAlbumItem item) {
  co_await refreshIfStale();
  // The screen, not the tile, must still be there: a renewal gives the
  // tiles new addresses, and so new tiles.
  Navigator* navigator = key_.navigator();
  if (navigator == nullptr || services_.images == nullptr) co_return;
  const SharedAlbumItem shown = current(item);
  // Checked again although the tile did so before the click, since the renewed item may have lost
  // its preview.
  if (!shown.previewUrl || shown.previewUrl->empty()) co_return;
  RouteConfig config;
  // The builder captures what the page needs and not this screen, with its own copy of the item.
  config.build = [key = key_, &scope = scope_, images = services_.images, shown](Route&) {
    return std::make_unique<SharedAlbumFullscreen>(key, scope, *images, shown);
  };
  co_await navigator->push(std::move(config));
}

void SharedAlbumView::enter(Stage stage) {
  stage_ = stage;
  rebuild();
}

// Replaces the whole bar, so callers use it after albumTitle_ or the language has changed.
void SharedAlbumView::showBar() {
  for (Gtk::Widget* child : barSlot_.get_children()) barSlot_.remove(*child);
  auto* bar = Gtk::manage(new WindowAwareAppBar(key_, scope_, [this] { return title(); }));
  bar->set_name("shared-album-app-bar");
  barSlot_.pack_start(*bar, false, false);
  barSlot_.show_all();
}

void SharedAlbumView::rebuild() {
  for (Gtk::Widget* child : body_.get_children()) body_.remove(*child);
  // These pointed into the widgets just removed. Cleared here, they tell updatePrompt, renew and
  // the focus callback which parts exist; the password and ready stages set them again.
  gallery_ = nullptr;
  field_ = nullptr;
  promptNote_ = nullptr;
  openButton_ = nullptr;
  switch (stage_) {
    case Stage::loading: {
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_name("shared-album-loading");
      spinner->set_size_request(32, 32);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->set_valign(Gtk::ALIGN_CENTER);
      spinner->start();
      body_.pack_start(*spinner, true, true);
      break;
    }
    case Stage::password:
      body_.pack_start(*passwordPrompt(), true, true);
      break;
    case Stage::ready:
      if (!contents_ || contents_->media.empty()) {
        // Copied into the callback, so the message keeps its title even when contents_ is replaced
        // later.
        const std::string albumTitle = contents_ ? contents_->title : std::string();
        body_.pack_start(*message(
                             "shared-album-empty", "image-x-generic-symbolic", [albumTitle] { return albumTitle; },
                             [this] { return catalogueOf(scope_).sharedAlbumEmpty(); }, {}, {}),
                         true, true);
      } else if (services_.images != nullptr) {
        gallery_ = Gtk::manage(new SharedAlbumGallery(
            *services_.images,
            [this] {
              // After the frame that showed the broken picture.
              Glib::signal_idle().connect_once([this, alive = life_.token()] {
                if (alive) tasks_.start(refreshIfStale(), "Renewing a public album failed");
              });
            },
            [this](const SharedAlbumItem& item) {
              tasks_.start(openFullscreen(item), "Showing a public album's item failed");
            }));
        gallery_->setMedia(contents_->media);
        body_.pack_start(*gallery_, true, true);
      }
      break;
    case Stage::gone:
      body_.pack_start(*message(
                           "shared-album-gone", "action-unavailable-symbolic",
                           [this] { return catalogueOf(scope_).sharedAlbumGoneTitle(); },
                           [this] { return catalogueOf(scope_).sharedAlbumGoneDescription(); }, {}, {}),
                       true, true);
      break;
    case Stage::error:
      body_.pack_start(
          *message(
              "shared-album-error", "network-offline-symbolic",
              [this] { return catalogueOf(scope_).sharedAlbumUnavailableTitle(); },
              [this] { return noticeText().value_or(catalogueOf(scope_).sharedAlbumUnavailableDescription()); },
              [this] { return catalogueOf(scope_).retryAction(); },
              [this] {
                // Put off to an idle step because probe enters the loading stage, which removes
                // the very button whose click is being handled.
                Glib::signal_idle().connect_once([this, alive = life_.token()] {
                  if (alive) tasks_.start(probe(), "Opening a public album failed");
                });
              }),
          true, true);
      break;
  }
  footer_.set_visible(stage_ == Stage::ready);
  body_.show_all();
  // Comes after show_all, so a new prompt takes on the current note and the button's state.
  updatePrompt();
  if (field_ != nullptr) {
    // Focus waits until the new field is in place. Another rebuild may come first, so field_ is
    // checked again and may by then be a newer field.
    Glib::signal_idle().connect_once([this, alive = life_.token()] {
      if (alive && field_ != nullptr) field_->entry().grab_focus();
    });
  }
}

// Title and text are sources, not strings, so the labels can be filled again in another language.
// The button appears only when both its text and its action are given; the empty and gone pages
// pass neither.
Gtk::Widget* SharedAlbumView::message(const char* name, const char* icon, TextSource title, TextSource text,
                                      TextSource button, std::function<void()> action) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  column->set_name(name);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(24);
  column->set_margin_end(24);
  auto* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_DIALOG);
  image->set_pixel_size(64);
  image->get_style_context()->add_class("shared-album-faint");
  column->pack_start(*image, false, false);
  auto* heading = centredText(std::string(name) + "-title", {textRoleClass("titleMedium")});
  bindLabel(scope_, *heading, std::move(title));
  column->pack_start(*heading, false, false);
  auto* body = centredText(std::string(name) + "-text", {css_class::muted, textRoleClass("bodyMedium")});
  bindLabel(scope_, *body, std::move(text));
  column->pack_start(*body, false, false);
  if (button && action) {
    auto* press = Gtk::manage(new BaseButton(scope_, std::move(button), BaseButtonTone::primary, std::move(action)));
    press->set_name(std::string(name) + "-button");
    press->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*press, false, false);
  }
  return column;
}

Gtk::Widget* SharedAlbumView::passwordPrompt() {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14));
  column->set_name("shared-album-password");
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  // At most kPromptWidth wide with its margins.
  column->set_size_request(kPromptWidth - 48, -1);
  column->set_margin_start(24);
  column->set_margin_end(24);
  auto* lock = Gtk::manage(new Gtk::Image());
  lock->set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_DIALOG);
  lock->set_pixel_size(48);
  column->pack_start(*lock, false, false);
  auto* heading = centredText("shared-album-password-title", {textRoleClass("titleMedium")});
  bindLabel(scope_, *heading, [this] { return catalogueOf(scope_).sharedAlbumPasswordPrompt(); });
  column->pack_start(*heading, false, false);
  // The field edits password_, which belongs to the screen. The typed text therefore outlives a
  // rebuild, and open and renew can both read it.
  field_ = Gtk::manage(new AppTextField(
      password_, scope_, [this] { return catalogueOf(scope_).sharedAlbumPasswordHint(); },
      AppTextFieldOptions{.obscureText = true, .autocorrect = false, .onSubmitted = [this] {
                            // Enter opens even while an open runs.
                            tasks_.start(open(), "Opening a public album failed");
                          }}));
  field_->set_name("shared-album-password-field");
  field_->entry().set_name("shared-album-password-entry");
  column->pack_start(*field_, false, false);
  promptNote_ = centredText("shared-album-password-note", {component_class::errorText, textRoleClass("bodySmall")});
  promptNote_->set_xalign(0);
  promptNote_->set_justify(Gtk::JUSTIFY_LEFT);
  // Left out of the body's show_all, so the note is seen only when updatePrompt has a text for it.
  promptNote_->set_no_show_all(true);
  column->pack_start(*promptNote_, false, false);
  openButton_ = Gtk::manage(new BaseButton(
      scope_, [this] { return catalogueOf(scope_).sharedAlbumOpenAction(); }, BaseButtonTone::primary,
      [this] { tasks_.start(open(), "Opening a public album failed"); }, {}, true));
  openButton_->set_name("shared-album-open");
  column->pack_start(*openButton_, false, false);
  return column;
}

// Works in any stage, because parts that are not built are skipped. A wrong password takes
// precedence over a notice, and with neither the note is emptied and hidden. The button is off
// while opening_ is set, so whoever changes that flag must call this or rebuild afterwards.
void SharedAlbumView::updatePrompt() {
  if (promptNote_ != nullptr) {
    std::optional<std::string> note =
        wrongPassword_ ? std::optional<std::string>(catalogueOf(scope_).sharedAlbumWrongPassword()) : noticeText();
    promptNote_->set_text(note.value_or(""));
    promptNote_->set_visible(note.has_value());
  }
  if (openButton_ != nullptr) openButton_->set_sensitive(!opening_);
}

}  // namespace lumarex::ui
