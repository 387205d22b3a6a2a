/*
 * Lets the user settle the library folder and then leaves for the next route. The constructor
 * builds two forms at once, a plain one and one for photo folders already found, and update()
 * decides which of them shows. Button presses and the folder probe only change a few fields and
 * then call update(), which derives visibility, texts and sensitivity from them. The picked path
 * and the card choice exclude each other: setting one clears the other. confirm() turns these
 * fields into the folder to store, waits for storing and loading, and replaces this screen's
 * route.
 */
#include "ui/screens/setup/first_run_setup_view.hpp"

#include <gtkmm/flowboxchild.h>
#include <pangomm/attrlist.h>

#include <exception>
#include <filesystem>

#include "core/async.hpp"
#include "core/log.hpp"
#include "core/trim_white_space.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/account/post_sign_in.hpp"
#include "ui/toolkit/max_width_box.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr int kMaxWidth = 520;

// Wrapping prefers word breaks but falls back to single characters, so a long folder path without
// spaces still fits the column instead of widening it.
void styleText(Gtk::Label& label, const char* role, bool muted = false) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.get_style_context()->add_class(textRoleClass(role));
  if (muted) label.get_style_context()->add_class(css_class::muted);
}

void makeBold(Gtk::Label& label) {
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  label.set_attributes(bold);
}

// Two buttons side by side.
void arrangeActions(Gtk::FlowBox& row, Gtk::Widget& first, Gtk::Widget& second) {
  row.set_selection_mode(Gtk::SELECTION_NONE);
  // Two equal buttons across the row; below each other once the row is
  // narrower than twice the wider one.
  row.set_homogeneous(true);
  row.set_min_children_per_line(1);
  row.set_max_children_per_line(2);
  row.set_column_spacing(12);
  row.set_row_spacing(12);
  row.set_activate_on_single_click(false);
  for (Gtk::Widget* button : {&first, &second}) {
    button->set_halign(Gtk::ALIGN_FILL);
    row.add(*button);
    // The flow box's own children are only holders: keyboard focus goes to
    // the buttons.
    if (auto* holder = dynamic_cast<Gtk::FlowBoxChild*>(button->get_parent())) holder->set_can_focus(false);
  }
}

// The last segment of a folder path ("/home/ana/Pictures" → "Pictures").
std::string lastSegment(const std::string& path) {
  // A trailing slash leaves an empty filename, so the parent is taken first: "/home/ana/Pictures/"
  // becomes "/home/ana/Pictures" and gives "Pictures". The root "/" has no relative part and no
  // filename, so it comes back whole, and an empty path stays empty.
  std::filesystem::path folder(path);
  if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  std::string name = folder.filename().string();
  return name.empty() ? path : name;
}

}  // namespace

// The text callbacks of the cards read probeResult_ and services_, which the class declares before
// the cards. Keep that order: members are initialised as declared, and a callback run during a
// card's construction would otherwise read a field that does not exist yet. Both cards join the
// radio group cards_, which must also be declared before them.
FirstRunSetupView::FirstRunSetupView(LocaleScope& scope, FirstRunSetupServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scope_(scope),
      services_(std::move(services)),
      column_(std::make_unique<MaxWidthBox>(kMaxWidth)),
      useFolder_(
          scope, [&scope] { return catalogueOf(scope).firstRunSetupUseFolderAction(); }, BaseButtonTone::primary,
          [this] { tasks_.start(confirm(), "Library setup failed"); }, "object-select-symbolic"),
      chooseFolder_(
          scope, [&scope] { return catalogueOf(scope).firstRunSetupChooseFolderAction(); }, BaseButtonTone::secondary,
          [this] { tasks_.start(pickFolder(), "Choosing the library folder failed"); }, "folder-open-symbolic"),
      useExisting_(
          cards_, scope, [&scope] { return catalogueOf(scope).firstRunSetupUseExistingTitle(); },
          [this] { return probeResult_ ? probeResult_->parentPath : std::string(); },
          [&scope] { return catalogueOf(scope).firstRunSetupUseExistingBody(); }, false,
          [this] { choose(LibraryChoice::existingFolders); }),
      startFresh_(
          cards_, scope, [&scope] { return catalogueOf(scope).firstRunSetupStartFreshTitle(); },
          [this] { return suggestedFolder(); },
          [this, &scope] {
            // Until a probe has found something the name passed here is empty; the card is then
            // hidden together with its form.
            return catalogueOf(scope).firstRunSetupStartFreshBody(
                lastSegment(probeResult_ ? probeResult_->parentPath : std::string()));
          },
          false, [this] { choose(LibraryChoice::newLibrary); }),
      confirmExisting_(
          scope, [&scope] { return catalogueOf(scope).firstRunSetupExistingFoldersConfirmAction(); },
          BaseButtonTone::primary, [this] { tasks_.start(confirm(), "Library setup failed"); },
          "object-select-symbolic"),
      chooseFolderExisting_(
          scope, [&scope] { return catalogueOf(scope).firstRunSetupChooseFolderAction(); }, BaseButtonTone::secondary,
          [this] { tasks_.start(pickFolder(), "Choosing the library folder failed"); }, "folder-open-symbolic") {
  set_name("FirstRunSetupView");
  get_style_context()->add_class(css_class::page);

  title_.set_name("firstRunSetupTitle");
  styleText(title_, "headlineMedium");
  makeBold(title_);
  bindLabel(scope, title_, [&scope] { return catalogueOf(scope).firstRunSetupTitle(); });
  subtitle_.set_name("firstRunSetupSubtitle");
  styleText(subtitle_, "bodyLarge", true);
  bindLabel(scope, subtitle_, [&scope] { return catalogueOf(scope).firstRunSetupSubtitle(); });
  locationTitle_.set_name("firstRunSetupLocationTitle");
  styleText(locationTitle_, "titleMedium");
  makeBold(locationTitle_);
  bindLabel(scope, locationTitle_, [&scope] { return catalogueOf(scope).firstRunSetupLocationTitle(); });

  // The plain form.
  locationBody_.set_name("firstRunSetupLocationBody");
  styleText(locationBody_, "bodyMedium", true);
  bindLabel(scope, locationBody_, [&scope] { return catalogueOf(scope).firstRunSetupLocationBody(); });
  folderBox_.set_name("firstRunSetupFolderBox");
  folderBox_.get_style_context()->add_class(component_class::optionCard);
  folderLabel_.set_name("firstRunSetupFolderLabel");
  styleText(folderLabel_, "labelMedium", true);
  folderPath_.set_name("firstRunSetupFolderPath");
  styleText(folderPath_, "bodyMedium");
  folderPath_.set_selectable(false);
  folderBox_.pack_start(folderLabel_, false, false);
  folderBox_.pack_start(folderPath_, false, false);
  existingNote_.set_name("firstRunSetupExistingContentNote");
  styleText(existingNote_, "bodySmall", true);
  bindLabel(scope, existingNote_, [&scope] { return catalogueOf(scope).firstRunSetupExistingContentNote(); });
  useFolder_.set_name("firstRunSetupUseFolderAction");
  chooseFolder_.set_name("firstRunSetupChooseFolderAction");
  arrangeActions(plainActions_, useFolder_, chooseFolder_);
  checking_.set_name("firstRunSetupCheckingFolders");
  checkingText_.set_name("firstRunSetupCheckingFoldersText");
  styleText(checkingText_, "bodySmall", true);
  bindLabel(scope, checkingText_, [&scope] { return catalogueOf(scope).firstRunSetupCheckingFolders(); });
  spinner_.set_size_request(16, 16);
  checking_.pack_start(spinner_, false, false);
  checking_.pack_start(checkingText_, true, true);
  plain_.set_name("firstRunSetupPlainForm");
  plain_.pack_start(locationBody_, false, false);
  plain_.pack_start(folderBox_, false, false);
  plain_.pack_start(existingNote_, false, false);
  plain_.pack_start(plainActions_, false, false);
  plain_.pack_start(checking_, false, false);

  // The existing-folders form.
  foundBox_.set_name("firstRunSetupExistingFoldersInfo");
  foundBox_.get_style_context()->add_class(component_class::optionCard);
  foundIcon_.set_from_icon_name("folder-pictures-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  foundIcon_.set_valign(Gtk::ALIGN_START);
  foundText_.set_name("firstRunSetupExistingFoldersFound");
  styleText(foundText_, "bodyMedium");
  foundQuestion_.set_name("firstRunSetupExistingFoldersQuestion");
  styleText(foundQuestion_, "bodyMedium", true);
  bindLabel(scope, foundQuestion_, [&scope] { return catalogueOf(scope).firstRunSetupExistingFoldersQuestion(); });
  foundTexts_.pack_start(foundText_, false, false);
  foundTexts_.pack_start(foundQuestion_, false, false);
  foundBox_.pack_start(foundIcon_, false, false);
  foundBox_.pack_start(foundTexts_, true, true);
  useExisting_.set_name("firstRunSetupUseExistingFolders");
  startFresh_.set_name("firstRunSetupStartNewLibrary");
  chosenBox_.set_name("firstRunSetupChosenFolderBox");
  chosenBox_.get_style_context()->add_class(component_class::optionCard);
  chosenLabel_.set_name("firstRunSetupChosenFolderLabel");
  styleText(chosenLabel_, "labelMedium", true);
  bindLabel(scope, chosenLabel_, [&scope] { return catalogueOf(scope).firstRunSetupChosenFolderLabel(); });
  chosenPathText_.set_name("firstRunSetupChosenFolderPath");
  styleText(chosenPathText_, "bodyMedium");
  chosenBox_.pack_start(chosenLabel_, false, false);
  chosenBox_.pack_start(chosenPathText_, false, false);
  confirmExisting_.set_name("firstRunSetupExistingFoldersConfirmAction");
  chooseFolderExisting_.set_name("firstRunSetupChooseFolderExistingAction");
  arrangeActions(existingActions_, confirmExisting_, chooseFolderExisting_);
  existing_.set_name("firstRunSetupExistingFoldersForm");
  existing_.pack_start(foundBox_, false, false);
  existing_.pack_start(useExisting_, false, false);
  existing_.pack_start(startFresh_, false, false);
  existing_.pack_start(chosenBox_, false, false);
  existing_.pack_start(existingActions_, false, false);

  content_.pack_start(title_, false, false);
  content_.pack_start(subtitle_, false, false);
  content_.pack_start(locationTitle_, false, false);
  content_.pack_start(plain_, false, false);
  content_.pack_start(existing_, false, false);
  panel_ = std::make_unique<GlassPanel>(content_, GlassPanelOptions{.padding = 24, .radius = 12});
  panel_->set_name("firstRunSetupPanel");

  column_->set_name("firstRunSetupColumn");
  column_->set_halign(Gtk::ALIGN_CENTER);
  column_->set_valign(Gtk::ALIGN_CENTER);
  column_->set_hexpand(true);
  column_->set_vexpand(true);
  column_->set_margin_top(24);
  column_->set_margin_bottom(24);
  column_->set_margin_start(16);
  column_->set_margin_end(16);
  column_->pack_start(*panel_, false, false);
  centre_.pack_start(*column_, true, true);
  // No sideways scrolling: the content has to fit the width, which makes the labels wrap, and only
  // the height scrolls.
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(centre_);
  screen_ = std::make_unique<WindowChromeScreen>(true, scroll_);
  pack_start(*screen_, true, true);
  // The order matters. show_all() first shows everything inside the four optional parts, so that
  // later set_visible() on the part alone is enough. Only then are they marked no-show-all, which
  // keeps a later show_all() from a parent from bringing back a part that update() has hidden.
  show_all();
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&plain_, &existing_, &checking_, &chosenBox_}) {
    part->set_no_show_all(true);
  }

  // No connection is kept: the view is a sigc::trackable through Gtk::Box, so a mem_fun slot on it
  // is disconnected when the view is destroyed.
  scope.signal_changed().connect(sigc::mem_fun(*this, &FirstRunSetupView::update));
  update();
  startProbeOnce();
}

// The screen is taken out of this box and destroyed first, while the scroller and the content it
// wraps, which are members of this view, still exist.
FirstRunSetupView::~FirstRunSetupView() {
  if (screen_) remove(*screen_);
  screen_.reset();
}

// Callers read an empty result as "no folder known": startProbeOnce() then skips the probe, and
// update() keeps the plain form and shows the unknown-folder text.
std::string FirstRunSetupView::suggestedFolder() const {
  const SettingsProvider& settings = services_.settings;
  if (const auto& configured = settings.defaultAlbumsFolderPath()) return *configured;
  if (const auto& platform = settings.platformDefaultAlbumsFolderPath()) return *platform;
  return {};
}

// The state goes from notStarted to running to done, or straight to done when there is nothing to
// probe. Any later call returns at the first line, since nothing sets the state back.
void FirstRunSetupView::startProbeOnce() {
  if (probeState_ != ProbeState::notStarted) return;
  const std::string folder = suggestedFolder();
  // Only the platform's default folder is probed. With a folder already configured, no suggestion
  // or no probe function, the plain form is final at once.
  if (folder.empty() || services_.settings.defaultAlbumsFolderPath() || !services_.probeFolders) {
    probeState_ = ProbeState::done;
    update();
    return;
  }
  // Set before the task starts: if the probe ended without ever suspending, setting it afterwards
  // would overwrite done and leave the spinner running and the use button off.
  probeState_ = ProbeState::running;
  update();
  tasks_.start(probe(folder), "Looking for photo folders failed");
}

Task<void> FirstRunSetupView::probe(std::string folder) {
  // The copy holds the function, and whatever it captured, in this coroutine's frame across the
  // wait.
  auto probeFolders = services_.probeFolders;
  std::optional<ExistingPhotoFolders> found;
  try {
    found = co_await probeFolders(std::move(folder));
  } catch (...) {
    log::failure("Looking for photo folders failed", std::current_exception());
  }
  // A probe that threw arrives here as well, with found still empty. The state becomes done either
  // way, so the use button is released and the plain form stays.
  probeState_ = ProbeState::done;
  // Stored before the refresh below, because the cards' text callbacks read the parent path from
  // this field.
  probeResult_ = std::move(found);
  // The option cards' lines name the folders the probe found.
  if (probeResult_) scope_.refresh();
  update();
}

Task<void> FirstRunSetupView::pickFolder() {
  // A second press while a dialog or a confirmation is running does nothing; busy_ covers both, so
  // they cannot overlap.
  if (busy_ || !services_.pickFolder) co_return;
  auto pick = services_.pickFolder;
  setBusy(true);
  PickedPath picked;
  try {
    picked = co_await pick();
  } catch (...) {
    log::failure("The folder dialog failed", std::current_exception());
  }
  // A dismissed dialog and a failed one look the same here: nothing was picked, and the earlier
  // path or card choice stays as it was.
  if (picked) {
    std::string trimmed(trimWhiteSpace(*picked, WhiteSpace::unicode));
    // A result of nothing but white space counts as no pick. A real one replaces the card choice,
    // so confirm() cannot find both set.
    if (!trimmed.empty()) {
      chosenPath_ = std::move(trimmed);
      choice_.reset();
    }
  }
  // Reached after a failure too, because the handler above does not rethrow; otherwise the buttons
  // would stay off.
  setBusy(false);
}

// Works out the folder from the fields, in order: a card choice, then a picked path, then the
// configured folder. With a found parent of "/home/ana/Pictures", the existing-folders card gives
// that path and the new-library card gives none; with no card chosen and "/mnt/photos" picked, it
// gives "/mnt/photos". The order of the tests loses nothing, since a choice and a picked path are
// never set together.
Task<void> FirstRunSetupView::confirm() {
  if (busy_) co_return;
  std::optional<std::string> folder;
  if (choice_ == LibraryChoice::existingFolders) {
    if (probeResult_) folder = probeResult_->parentPath;
  } else if (choice_ == LibraryChoice::newLibrary) {
    // None: the platform's default folder is the library.
  } else if (chosenPath_) {
    folder = chosenPath_;
  } else {
    // The folder the screen showed; none leaves the platform default.
    folder = services_.settings.defaultAlbumsFolderPath();
  }
  const NavigatorKey key = services_.key;
  const AuthProvider* auth = services_.auth;
  // Set before the wait, so that a further press on any button or card meets a busy check and
  // cannot change the fields or store a second time.
  setBusy(true);
  // One request of the albums state: the folder is stored, then the library
  // loads, both to their end even when this screen goes.
  const bool stored =
      co_await services_.albums.loadOnceStored(services_.settings.completeLibrarySetup(std::move(folder)));
  if (!stored) {
    setBusy(false);
    // The user stays here with every button back; saying why beats a
    // screen that silently does nothing.
    if (SnackBarHost* messages = key.messenger())
      messages->showInstead({.text = catalogueOf(scope_).storageOperationFailedMessage()});
    co_return;
  }
  // Released before leaving, so the screen remains usable if one of the returns below keeps it in
  // place.
  setBusy(false);
  const bool signedIn = auth != nullptr && auth->isAuthenticated();
  const std::string next = signedIn ? routeAfterSignIn(*auth) : std::string(RouteNames::login);
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  Route* own = navigator->routeOf(*this);
  // The folder is already stored by now. When the route cannot be resolved or this view has no
  // route of its own, only the move is given up, with a warning in the log.
  auto config = navigator->routes().resolve(next, {});
  if (own == nullptr || !config) {
    log::warning("No screen for " + next);
    co_return;
  }
  // Not started in tasks_: the replacement takes this view away, and tasks_ is one of its members,
  // so the move has to run outside that scope.
  spawn(navigator->replace(*own, std::move(*config)), "Leaving library setup failed");
}

// Picking a card drops a folder picked earlier, the reverse of what pickFolder() does. While busy
// the choice is ignored, so it cannot change under a running confirmation.
void FirstRunSetupView::choose(LibraryChoice choice) {
  if (busy_) return;
  choice_ = choice;
  chosenPath_.reset();
  update();
}

void FirstRunSetupView::setBusy(bool busy) {
  busy_ = busy;
  update();
}

// Safe to call at any time and as often as needed: it reads the fields and sets every dependent
// widget, without changing the fields. Code that changes one of them must call it afterwards. It
// also runs on a language change, since the texts set here are not bound to the catalogue.
void FirstRunSetupView::update() {
  const AppLocalizations& texts = catalogueOf(scope_);
  const std::string suggested = suggestedFolder();
  // The second form needs both a probe result and a suggested folder; in every other case the
  // plain form shows, also while the probe is still running.
  const bool existingForm = probeResult_.has_value() && !suggested.empty();
  const bool probing = probeState_ == ProbeState::running;
  plain_.set_visible(!existingForm);
  existing_.set_visible(existingForm);

  // The plain form.
  folderLabel_.set_text(chosenPath_ ? texts.firstRunSetupChosenFolderLabel() : texts.firstRunSetupDefaultFolderLabel());
  folderPath_.set_text(chosenPath_          ? *chosenPath_
                       : !suggested.empty() ? suggested
                                            : texts.firstRunSetupUnknownFolder());
  // While the probe runs, accepting the suggestion is held back, as the result may still swap the
  // form. A picked folder lifts that: probing with no pick leaves the button off, probing with
  // "/mnt/photos" picked turns it on.
  useFolder_.set_sensitive(!busy_ && !(probing && !chosenPath_));
  chooseFolder_.set_sensitive(!busy_);
  checking_.set_visible(probing);
  spinner_.property_active() = probing;

  // The existing-folders form.
  if (probeResult_) {
    foundText_.set_text(texts.firstRunSetupExistingFoldersFound(probeResult_->folderCount, probeResult_->parentPath));
  }
  // With a picked folder neither card is marked, and the chosen-folder box below shows the path
  // instead.
  useExisting_.setSelected(!chosenPath_ && choice_ == LibraryChoice::existingFolders);
  startFresh_.setSelected(!chosenPath_ && choice_ == LibraryChoice::newLibrary);
  useExisting_.set_sensitive(!busy_);
  startFresh_.set_sensitive(!busy_);
  chosenBox_.set_visible(chosenPath_.has_value());
  chosenPathText_.set_text(chosenPath_.value_or(std::string()));
  // Unlike the plain form, this one needs an explicit answer, a card or a picked folder. The
  // suggestion alone is not enough here.
  confirmExisting_.set_sensitive(!busy_ && (choice_.has_value() || chosenPath_.has_value()));
  chooseFolderExisting_.set_sensitive(!busy_);
}

}  // namespace lumarex::ui
