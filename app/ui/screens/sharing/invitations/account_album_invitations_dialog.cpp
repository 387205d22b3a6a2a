/*
 * Shows the pending album invitations in a dialog and lets the user accept or decline each one.
 * The content widget keeps no list of its own: it reads the share provider and redraws its body at
 * each change the provider signals. The first time it is mapped it asks the provider for one
 * refresh. A pressed card button starts an answer through the provider, and its outcome appears as
 * a snack bar message. Work put off to the idle loop checks a life token first, because the dialog
 * may close before it runs.
 */
#include "ui/screens/sharing/invitations/account_album_invitations_dialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "core/cancelled.hpp"
#include "core/generation.hpp"
#include "core/log.hpp"
#include "core/task_scope.hpp"
#include "providers/share_provider.hpp"
#include "services/api/api_exception.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/album_dialogs/album_dialog_parts.hpp"
#include "ui/screens/sharing/invitations/invitation_card.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

using Dialog = AccountAlbumInvitationsDialog;

constexpr int kContentWidth = 400;
constexpr int kMinimumContentWidth = 280;

// The label is managed, so the container it is packed into owns it. Markup is off, which makes
// characters such as "<" and "&" appear as they are.
Gtk::Label* plainText(const std::string& name, const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_use_markup(false);
  label->set_text(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(46);
  return label;
}

// The description, the body by the sharing state, and the failed-refresh
// line; drawn anew at every change of the state.
class InvitationsContent : public Gtk::Box {
 public:
  InvitationsContent(LocaleScope& scope, NavigatorKey key, ShareProvider& shares)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), scope_(scope), key_(std::move(key)), shares_(shares) {
    ensureInvitationStyles();
    set_name("invitations-content");
    get_style_context()->add_class(css_class::dialogContent);
    description_ = plainText("invitations-description", texts().accountInvitationsDialogDescription());
    description_->get_style_context()->add_class(css_class::muted);
    pack_start(*description_, false, false);
    pack_start(body_, false, false);
    // These slots are lambdas, which sigc cannot tie to the widget's lifetime by itself. Both
    // connections are therefore kept and cut in the destructor.
    sharesWatch_ = shares_.signal_changed().connect([this] { rebuild(); });
    localeWatch_ = scope_.signal_changed().connect([this] {
      description_->set_text(texts().accountInvitationsDialogDescription());
      rebuild();
    });
    rebuild();
    show_all();
    // One refresh once the dialog is on screen.
    signal_map().connect([this] {
      // A widget can be mapped more than once, for example after being hidden and shown again; the
      // flag keeps that from asking for another refresh.
      if (refreshStarted_) return;
      refreshStarted_ = true;
      // Run from the idle loop, so the provider's change signals do not rebuild the body inside
      // the map handler. The callback can outlive the widget, hence the token.
      Glib::signal_idle().connect_once([this, alive = life_.token()] {
        if (!alive) return;
        tasks_.start(shares_.refreshPendingInvitations(), "Refreshing album invitations failed");
      });
    });
  }

  ~InvitationsContent() override {
    // Idle callbacks still waiting see the revoked token and return before touching any member.
    life_.revoke();
    sharesWatch_.disconnect();
    localeWatch_.disconnect();
  }

  const AppLocalizations& texts() const { return catalogueOf(scope_); }

 protected:
  // Raises the box's own widths to the two floors and never lowers them: a natural width of 310
  // becomes 400, while a minimum of 350 stays 350. As both are raised with max and 400 is above
  // 280, the natural width stays at least the minimum.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = std::max(minimum, kMinimumContentWidth);
    natural = std::max(natural, kContentWidth);
  }

 private:
  void rebuild() {
    // get_children() returns a separate vector, so removing while looping is fine. The children
    // are managed and held by the body alone, so removal destroys them; keep no pointers to them
    // across a rebuild.
    for (Gtk::Widget* child : body_.get_children()) body_.remove(*child);
    const auto invitations = shares_.pendingInvitations();
    // The spinner stands in only while there is nothing to show. A refresh with two invitations
    // already known leaves their cards in place.
    if (shares_.loading() && invitations.empty()) {
      auto* space = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
      space->set_name("invitations-loading");
      space->set_size_request(-1, Dialog::kLoadingHeight);
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_size_request(28, 28);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->set_valign(Gtk::ALIGN_CENTER);
      spinner->start();
      space->pack_start(*spinner, true, true);
      body_.pack_start(*space, false, false);
    } else if (invitations.empty()) {
      body_.pack_start(*emptyState(), false, false);
    } else {
      body_.pack_start(*cards(invitations), false, false);
    }
    // Shown below the empty state when a load failed with nothing known. With cards on screen the
    // error is left out here.
    if (shares_.lastError() && invitations.empty()) {
      auto* failed = plainText("invitations-load-failed", texts().shareInvitationLoadFailedMessage());
      failed->get_style_context()->add_class(invitation_class::error);
      body_.pack_start(*failed, false, false);
    }
    body_.show_all();
  }

  Gtk::Widget* emptyState() {
    auto* space = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    space->set_name("invitations-empty");
    space->set_size_request(-1, Dialog::kEmptyHeight);
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    inner->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name("mail-read-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(40);
    icon->get_style_context()->add_class(css_class::muted);
    auto* title = plainText("invitations-empty-title", texts().accountInvitationsEmptyTitle());
    title->get_style_context()->add_class(invitation_class::title);
    title->set_xalign(0.5f);
    title->set_justify(Gtk::JUSTIFY_CENTER);
    auto* description = plainText("invitations-empty-description", texts().accountInvitationsEmptyDescription());
    description->set_xalign(0.5f);
    description->set_justify(Gtk::JUSTIFY_CENTER);
    description->get_style_context()->add_class(css_class::muted);
    inner->pack_start(*icon, false, false);
    inner->pack_start(*title, false, false);
    inner->pack_start(*description, false, false);
    space->pack_start(*inner, true, true);
    return space;
  }

  Gtk::Widget* cards(const std::vector<AlbumShareInvitation>& invitations) {
    auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
    scroll->set_name("invitations-list");
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // The list is as tall as its cards until it reaches the maximum height, and scrolls from there
    // on.
    scroll->set_propagate_natural_height(true);
    scroll->set_max_content_height(Dialog::kListMaxHeight);
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, Dialog::kCardSpacing));
    // One flag for the whole list: while any answer is being submitted, every card is built as
    // busy.
    const bool busy = shares_.submitting();
    for (const AlbumShareInvitation& invitation : invitations) {
      // Each callback holds its own copy of the invitation, since the vector belongs to rebuild()
      // and is gone by the time a button is pressed.
      auto* card = Gtk::manage(new InvitationCard(
          scope_, invitation, busy, [this, invitation] { startAnswer(invitation, true); },
          [this, invitation] { startAnswer(invitation, false); }));
      column->pack_start(*card, false, false);
    }
    scroll->add(*column);
    return scroll;
  }

  // From the next loop step: the answer rebuilds the cards, the pressed
  // button among them.
  void startAnswer(AlbumShareInvitation invitation, bool accept) {
    Glib::signal_idle().connect_once([this, alive = life_.token(), invitation = std::move(invitation), accept] {
      if (!alive) return;
      tasks_.start(answer(invitation, accept), "Answering an album invitation failed");
    });
  }

  // The invitation is taken by value: the idle callback that starts this coroutine is gone after
  // its first wait, but the title is still needed for the message afterwards.
  Task<void> answer(AlbumShareInvitation invitation, bool accept) {
    std::string message;
    try {
      if (accept) {
        co_await shares_.acceptInvitation(invitation.invitationId);
        message = texts().shareInvitationAcceptedMessage(invitation.albumTitle);
      } else {
        co_await shares_.declineInvitation(invitation.invitationId);
        message = texts().shareInvitationDeclinedMessage(invitation.albumTitle);
      }
    } catch (const Cancelled&) {
      // Cancellation passes through untouched. Without this handler the catch-all below would log
      // it and tell the user that the answer had failed.
      throw;
    } catch (const ApiException& error) {
      // The service's own wording goes to the user and nothing is logged; other errors are logged
      // and get a general text.
      message = error.message();
    } catch (...) {
      log::failure("Answering an album invitation failed", std::current_exception());
      message = texts().shareInvitationOperationFailedMessage();
    }
    if (SnackBarHost* messages = key_.messenger()) messages->showInstead(SnackBar{.text = message});
  }

  LocaleScope& scope_;
  NavigatorKey key_;
  ShareProvider& shares_;
  Gtk::Label* description_ = nullptr;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 12};
  bool refreshStarted_ = false;
  sigc::connection sharesWatch_;
  sigc::connection localeWatch_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace

// Does nothing when the key has no navigator. The content keeps a reference to the share provider,
// so the provider must outlive the dialog.
Task<void> AccountAlbumInvitationsDialog::show(NavigatorKey key, ShareProvider& shares) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  co_await showDialog(key, [navigator, &shares](Route&) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    // Managed, so the dialog's widget tree owns it. The title callback keeps the bare pointer and
    // is valid only as long as the content lives.
    auto* content = Gtk::manage(new InvitationsContent(scope, navigator->key(), shares));
    // The title is the menu entry's own text in every language.
    auto dialog = std::make_unique<BaseDialog>(
        navigator->key(), scope, [content] { return content->texts().accountInvitationsAction(); }, *content);
    dialog->set_name("AccountAlbumInvitationsDialog");
    return dialog;
  });
}

}  // namespace lumarex::ui
