/*
 * Lets the user create a public link for one album and manage the links it already has. show()
 * builds one content widget that holds the dialog's state; its tasks change that state and call
 * refresh(), which redraws messages, create button and rows from it. The first load starts when
 * the content is mapped, and creating, unlocking and revoking load the list again after they
 * succeed. busy_ marks one of those three requests as running. Cancellation is passed on by the
 * tasks, apart from other failures.
 */
#include "ui/screens/sharing/share_link/share_link_dialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/cancelled.hpp"
#include "core/clock.hpp"
#include "core/generation.hpp"
#include "core/task_scope.hpp"
#include "core/utf16.hpp"
#include "l10n/app_localizations.hpp"
#include "services/api/api_exception.hpp"
#include "services/http/web_app_origin.hpp"
#include "services/sharing/album_share_link_repository.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/sharing/share_link/link_row.hpp"
#include "ui/screens/sharing/share_link/revoke_link_alert.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/base_dropdown.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

constexpr int kContentWidth = 400;
constexpr int kMinimumContentWidth = 280;
// A day of a link's lifetime is 24 hours, also across a change of the
// clocks.
constexpr std::chrono::microseconds kLinkDay{86'400'000'000};
// The "Never" entry of the lifetime choice.
constexpr int kNever = 0;

Gtk::Label* plainText(const std::string& name, std::initializer_list<std::string> classes = {}) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_use_markup(false);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(46);
  for (const std::string& style : classes) label->get_style_context()->add_class(style);
  return label;
}

void ensureShareLinkStyles() {
  static bool added = false;
  if (added) return;
  added = addScreenStyleSheet(
      ".share-link-info { color: @lumarex_primary; }\n"
      ".share-link-heading { font-weight: bold; }\n");
}

// The dialog's content and its state while it is open. Its tasks end with
// it, so nothing of a closed dialog runs on.
class ShareLinkContent : public Gtk::Box {
 public:
  ShareLinkContent(LocaleScope& scope, NavigatorKey key, ShareLinkDialogServices services, std::string albumId)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        scope_(scope),
        key_(std::move(key)),
        services_(std::move(services)),
        albumId_(std::move(albumId)),
        field_(
            password_, scope, [this] { return texts().shareLinkPasswordLabel(); },
            AppTextFieldOptions{.obscureText = true, .autocorrect = false}) {
    ensureComponentStyles();
    ensureShareLinkStyles();
    set_name("share-link-content");
    get_style_context()->add_class(css_class::dialogContent);

    auto* explanation = plainText("share-link-explanation");
    bindLabel(scope_, *explanation, [this] { return texts().shareLinkExplanation(); });
    pack_start(*explanation, false, false);

    field_.set_name("share-link-password-field");
    field_.entry().set_name("share-link-password");
    // Insertion and deletion are separate signals of the buffer; both must clear a password error
    // that no longer fits the text.
    password_->signal_inserted_text().connect([this](guint, const char*, guint) { passwordEdited(); });
    password_->signal_deleted_text().connect([this](guint, guint) { passwordEdited(); });
    passwordColumn_.pack_start(field_, false, false);
    passwordError_ = plainText("share-link-password-error", {component_class::errorText, textRoleClass("bodySmall")});
    // Keeps the empty line out of show_all() below; from then on refresh() alone decides whether
    // it is visible. The other message labels and the heading follow the same rule.
    passwordError_->set_no_show_all(true);
    passwordColumn_.pack_start(*passwordError_, false, false);
    pack_start(passwordColumn_, false, false);

    auto* expiryLabel = plainText("share-link-expiry-label");
    bindLabel(scope_, *expiryLabel, [this] { return texts().shareLinkExpiryLabel(); });
    expiryColumn_.pack_start(*expiryLabel, false, false);
    expiry_ = Gtk::manage(new BaseDropdown<int>(expiryItems(), kNever, [this](const int& days) {
      // The dropdown needs an int for its "never" entry, while the rest of the class uses an empty
      // optional: 0 becomes no expiry, another value is kept as a number of days.
      expiryDays_ = days == kNever ? std::nullopt : std::optional<int>(days);
      expiry_->setValue(days);
    }));
    expiry_->set_name("share-link-expiry");
    expiryColumn_.pack_start(*expiry_, false, false);
    pack_start(expiryColumn_, false, false);

    error_ = plainText("share-link-error", {component_class::errorText, textRoleClass("bodySmall")});
    error_->set_no_show_all(true);
    pack_start(*error_, false, false);
    info_ = plainText("share-link-info", {"share-link-info", textRoleClass("bodySmall")});
    info_->set_no_show_all(true);
    pack_start(*info_, false, false);

    heading_ = plainText("share-link-existing-title", {"share-link-heading", textRoleClass("titleSmall")});
    bindLabel(scope_, *heading_, [this] { return texts().shareLinkExistingTitle(); });
    heading_->set_no_show_all(true);
    pack_start(*heading_, false, false);
    rows_.set_name("share-link-list");
    pack_start(rows_, false, false);

    localeWatch_ = scope_.signal_changed().connect([this] {
      // The items hold finished strings, so a new language needs a new list. The messages are
      // worded anew by refresh().
      expiry_->setItems(expiryItems());
      refresh();
    });
    show_all();
    refresh();
    // The links once the dialog is on screen.
    signal_map().connect([this] {
      // A widget can be mapped more than once, for instance after being hidden and shown; the flag
      // keeps this to one initial load.
      if (loadStarted_) return;
      loadStarted_ = true;
      later([this] { tasks_.start(load(), "Loading the album's links failed"); });
    });
  }

  ~ShareLinkContent() override {
    // Idle callbacks queued by later() may still be waiting. Revoking the token makes them do
    // nothing instead of using a destroyed object.
    life_.revoke();
    localeWatch_.disconnect();
  }

  const AppLocalizations& texts() const { return catalogueOf(scope_); }

  // Builds the dialog's two actions over this content.
  std::vector<Gtk::Widget*> actions(Navigator& navigator, Route& route) {
    auto* close = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().closeAction(); }, BaseButtonTone::secondary,
        [&navigator, routePtr = &route] {
          if (navigator.contains(routePtr)) navigator.removeRoute(*routePtr, RouteResult());
        }));
    close->set_name("share-link-close");
    create_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().shareLinkCreateAction(); }, BaseButtonTone::primary,
        [this] { tasks_.start(create(), "Creating a public link failed"); }));
    create_->set_name("share-link-create");
    // The constructor's refresh ran while create_ was still null and skipped it, so the new button
    // gets its sensitivity here.
    refresh();
    return {close, create_};
  }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    // Both values are only raised, never cut: a natural width of 330 becomes 400, one of 450
    // stays. Natural cannot fall below minimum this way.
    minimum = std::max(minimum, kMinimumContentWidth);
    natural = std::max(natural, kContentWidth);
  }

 private:
  std::vector<BaseDropdownItem<int>> expiryItems() const {
    std::vector<BaseDropdownItem<int>> items{{kNever, texts().shareLinkExpiryNever(), {}}};
    for (const int days : ShareAlbumLinkDialog::kExpiryDays)
      items.push_back({days, texts().shareLinkExpiryDays(days), {}});
    return items;
  }

  std::optional<std::string> token() const {
    auto token = services_.sessionToken ? services_.sessionToken() : std::nullopt;
    // An empty token counts as no session, so callers need to test only for a missing value. They
    // ask again for each action and do not keep the token.
    if (token && token->empty()) token.reset();
    return token;
  }

  AlbumShareLinkRepository& repository() {
    // Created at the first request and then reused, so a dialog without a session never asks for
    // an API client.
    if (!repository_) repository_ = std::make_unique<AlbumShareLinkRepository>(services_.makeApiClient());
    return *repository_;
  }

  // From the next loop step, so a row's button is not taken away while its
  // click is delivered.
  void later(std::function<void()> action) {
    Glib::signal_idle().connect_once([alive = life_.token(), action = std::move(action)] {
      if (alive) action();
    });
  }

  void passwordEdited() {
    // Returning early spares a rebuild of the rows at every key press. It also covers the clearing
    // of the field after a successful create, when no password error is left.
    if (!passwordErrorText_) return;
    passwordErrorText_.reset();
    refresh();
  }

  // The links of this album that still work, in the answer's order.
  std::vector<AlbumShareLink> shownLinks() const {
    std::vector<AlbumShareLink> shown;
    // Before the first answer the list is unset, which looks the same as an album without links:
    // no rows and no heading.
    if (!links_) return shown;
    for (const AlbumShareLink& link : *links_) {
      if (link.active && link.clientAlbumId == albumId_) shown.push_back(link);
    }
    return shown;
  }

  // Draws everything from the fields, so code that changes a message, busy_ or links_ has to call
  // it afterwards. It also replaces the row widgets, so pointers to rows must not be kept across a
  // call.
  void refresh() {
    const auto show = [this](Gtk::Label& label, const std::optional<Message>& message) {
      label.set_text(message ? (*message)(texts()) : std::string());
      label.set_visible(message.has_value());
    };
    show(*passwordError_, passwordErrorText_);
    show(*error_, errorText_);
    show(*info_, infoText_);
    if (create_ != nullptr) create_->set_sensitive(!busy_);
    rebuildRows();
  }

  void rebuildRows() {
    for (Gtk::Widget* child : rows_.get_children()) rows_.remove(*child);
    const std::vector<AlbumShareLink> shown = shownLinks();
    heading_->set_visible(!shown.empty());
    for (const AlbumShareLink& link : shown) {
      // Left empty while a request runs, which makes the row show its unlock button insensitive.
      // Copying stays possible then, and revoke() tests busy_ itself.
      std::function<void()> unlock;
      if (!busy_) {
        // The link is captured by value because the vector it comes from ends with this method,
        // and the row may be gone before the task runs.
        unlock = [this, link] { later([this, link] { tasks_.start(unlockLink(link), "Unlocking a link failed"); }); };
      }
      auto* row = Gtk::manage(new LinkRow(
          scope_, link,
          [this, link] { later([this, link] { tasks_.start(copyIgnoringFailure(link), "Copying a link failed"); }); },
          [this, link] { later([this, link] { tasks_.start(revoke(link), "Stopping a link failed"); }); },
          std::move(unlock)));
      rows_.pack_start(*row, false, false);
    }
    rows_.show_all();
  }

  Task<void> load() {
    const auto session = token();
    // Without a session the links already shown stay as they are.
    if (!session) co_return;
    std::vector<AlbumShareLink> answer;
    try {
      answer = co_await repository().fetchLinks(*session, albumId_);
    } catch (const Cancelled&) {
      // Caught ahead of the catch-all below, which would otherwise take a cancellation for a
      // failed load and go on to redraw.
      throw;
    } catch (...) {
      // A failed load empties the list without a message, and the callers carry on as after a good
      // one.
      answer.clear();
    }
    links_ = std::move(answer);
    refresh();
  }

  Task<void> create() {
    const auto session = token();
    if (!session) co_return;
    std::string password = password_->get_text();
    const std::size_t units = utf16::length(password);
    // An empty password is allowed and means a link without one; only lengths from 1 to one below
    // the minimum are refused. Length is counted in UTF-16 units, so a character outside the basic
    // plane counts as two.
    if (units >= 1 && units < ShareAlbumLinkDialog::kMinimumPasswordLength) {
      passwordErrorText_ = [](const AppLocalizations& texts) {
        return texts.shareLinkPasswordTooShort(static_cast<std::int64_t>(ShareAlbumLinkDialog::kMinimumPasswordLength));
      };
      errorText_.reset();
      infoText_.reset();
      refresh();
      co_return;
    }
    // Set before the request and drawn at once, so the create button is insensitive while it runs.
    // Each way out of this task except cancellation has to reset it and refresh, or the dialog
    // would stay locked.
    busy_ = true;
    errorText_.reset();
    passwordErrorText_.reset();
    infoText_.reset();
    refresh();
    std::optional<localtime::Moment> expiresAt;
    // Counts whole 24-hour days from this moment, not from midnight: a choice of 7 would add
    // 604,800,000,000 microseconds. The clock is needed only when a lifetime was chosen.
    if (expiryDays_) expiresAt = localtime::fromClock(services_.clock->now()) + *expiryDays_ * kLinkDay;
    std::optional<std::string> sent;
    // An empty field is sent as no password at all, not as an empty one. The string is moved away
    // here and must not be read below.
    if (!password.empty()) sent = std::move(password);
    AlbumShareLink created;
    try {
      created = co_await repository().createLink(albumId_, expiresAt, std::move(sent), *session);
    } catch (const Cancelled&) {
      throw;
    } catch (const ApiException& error) {
      busy_ = false;
      failedCreate(error);
      refresh();
      co_return;
    } catch (...) {
      busy_ = false;
      errorText_ = Message(&AppLocalizations::authGenericError);
      refresh();
      co_return;
    }
    // Cleared only after success; a failed attempt keeps what was typed so it can be tried again.
    // The chosen lifetime stays in both cases.
    password_->set_text("");
    co_await load();
    bool copied = true;
    try {
      // Uses the link from the create answer, not the reloaded list, so a failed load does not
      // prevent the copy.
      co_await copy(created);
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      copied = false;
    }
    // The link exists even though copying failed, so this is shown as information and not as an
    // error. On success copy() has already set its own message.
    if (!copied) infoText_ = Message(&AppLocalizations::shareLinkCreatedNotCopied);
    busy_ = false;
    refresh();
  }

  // Only chooses the text and the place for it; the caller refreshes. For 403 and 404 the
  // service's own words are shown. A 422 with a message for "password" goes under the password
  // field, and one that names only other fields shows the primary message in the general line. An
  // error without a status counts as 0 and gets the generic text.
  void failedCreate(const ApiException& error) {
    const int status = error.statusCode().value_or(0);
    if (status == 403 || status == 404) {
      errorText_ = said(error.primaryMessage());
      return;
    }
    if (status == 422) {
      for (const auto& [field, messages] : error.fieldErrors()) {
        if (field == "password" && !messages.empty()) {
          passwordErrorText_ = said(messages.front());
          return;
        }
      }
      errorText_ = said(error.primaryMessage());
      return;
    }
    errorText_ = Message(&AppLocalizations::authGenericError);
  }

  // Only a public https address ever reaches the clipboard.
  Task<void> copy(AlbumShareLink link) {
    const std::string url = link.urlFor(webAppOrigin());
    if (url.rfind("https://", 0) != 0) throw std::runtime_error("a public link must be an https address");
    Glib::RefPtr<Gtk::Clipboard> clipboard = Gtk::Clipboard::get();
    if (!clipboard) throw std::runtime_error("there is no clipboard");
    clipboard->set_text(url);
    infoText_ = Message(&AppLocalizations::shareLinkCopied);
    refresh();
    // Nothing is awaited here; this statement is what makes the function a coroutine, so the
    // exceptions above reach the caller at its co_await.
    co_return;
  }

  // The row's copy button: a failure leaves the dialog as it is.
  Task<void> copyIgnoringFailure(AlbumShareLink link) {
    try {
      co_await copy(std::move(link));
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
    }
  }

  Task<void> unlockLink(AlbumShareLink link) {
    const auto session = token();
    // busy_ is tested again because the click was deferred to a later loop step, and another
    // request may have begun since the row was drawn.
    if (!session || busy_) co_return;
    busy_ = true;
    errorText_.reset();
    infoText_.reset();
    refresh();
    bool unlocked = false;
    try {
      co_await repository().unlockLink(*session, link.id);
      unlocked = true;
    } catch (const Cancelled&) {
      throw;
    } catch (const ApiException& error) {
      errorText_ =
          error.statusCode() == 404 ? said(error.primaryMessage()) : Message(&AppLocalizations::authGenericError);
    } catch (...) {
      errorText_ = Message(&AppLocalizations::authGenericError);
    }
    if (unlocked) {
      // The reload draws the rows while busy_ is still set, so the refresh at the end is needed to
      // make their unlock buttons usable again.
      co_await load();
      infoText_ = Message(&AppLocalizations::shareLinkUnlocked);
    }
    busy_ = false;
    refresh();
  }

  Task<void> revoke(AlbumShareLink link) {
    if (!token() || busy_) co_return;
    if (!co_await confirmRevokeLink(key_)) co_return;
    // The alert may stay open for long, so the session and busy_ are checked afresh; the first
    // check only avoids asking in vain.
    const auto session = token();
    if (!session || busy_) co_return;
    busy_ = true;
    errorText_.reset();
    infoText_.reset();
    refresh();
    bool revoked = false;
    try {
      co_await repository().revokeLink(*session, link.id);
      revoked = true;
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      errorText_ = Message(&AppLocalizations::authGenericError);
    }
    // After a failure the old list stays, with the row still in it and the error above.
    if (revoked) co_await load();
    busy_ = false;
    refresh();
  }

  LocaleScope& scope_;
  NavigatorKey key_;
  ShareLinkDialogServices services_;
  std::string albumId_;
  std::unique_ptr<AlbumShareLinkRepository> repository_;
  // Declared before field_, which is constructed over this buffer; members are initialised in the
  // order they are declared.
  Glib::RefPtr<Gtk::EntryBuffer> password_ = Gtk::EntryBuffer::create();
  std::optional<std::vector<AlbumShareLink>> links_;
  std::optional<int> expiryDays_;
  bool busy_ = false;
  // Read from the catalogue at each refresh, so that a language changed
  // while one shows changes it too; the service's own texts stay as sent.
  using Message = std::function<std::string(const AppLocalizations&)>;
  static Message said(std::string text) {
    return [text = std::move(text)](const AppLocalizations&) { return text; };
  }
  std::optional<Message> errorText_;
  std::optional<Message> infoText_;
  std::optional<Message> passwordErrorText_;
  bool loadStarted_ = false;

  Gtk::Box passwordColumn_{Gtk::ORIENTATION_VERTICAL, 4};
  AppTextField field_;
  Gtk::Label* passwordError_ = nullptr;
  Gtk::Box expiryColumn_{Gtk::ORIENTATION_VERTICAL, 4};
  BaseDropdown<int>* expiry_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Label* info_ = nullptr;
  Gtk::Label* heading_ = nullptr;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 4};
  // Null until actions() has run, which is why refresh() tests it.
  BaseButton* create_ = nullptr;
  sigc::connection localeWatch_;
  LifeGuard life_;
  // Declared last and so destroyed first, while the labels and fields its tasks use still exist.
  TaskScope tasks_;
};

}  // namespace

Task<void> ShareAlbumLinkDialog::show(NavigatorKey key, ShareLinkDialogServices services, std::string albumId) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  co_await showDialog(key,
                      [navigator, services = std::move(services),
                       albumId = std::move(albumId)](Route& route) -> std::unique_ptr<Gtk::Widget> {
                        LocaleScope& scope = navigator->root().localeScope();
                        // The content is managed and becomes part of the dialog, so the bare
                        // pointer in the title function below is meant to live only as long as the
                        // dialog.
                        auto* content = Gtk::manage(new ShareLinkContent(scope, navigator->key(), services, albumId));
                        auto dialog = std::make_unique<BaseDialog>(
                            navigator->key(), scope, [content] { return content->texts().shareLinkTitle(); }, *content,
                            content->actions(*navigator, route));
                        dialog->set_name("ShareAlbumLinkDialog");
                        return dialog;
                      });
}

}  // namespace lumarex::ui
