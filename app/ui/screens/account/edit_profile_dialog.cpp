/*
 * Lets the user change the profile's name and photo in a dialog and saves both through the auth
 * provider. EditProfileForm holds what was typed and chosen; handlers change the form or the busy
 * flags and then call refresh, which sets the controls from them. Choosing a photo and saving run
 * as tasks that turn the controls insensitive until they end. A photo goes from the picker through
 * a worker read and prepareAvatarUpload into the form, and leaves with the save plan. The route's
 * result tells the caller whether something was saved.
 */
#include "ui/screens/account/edit_profile_dialog.hpp"

#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "core/task_scope.hpp"
#include "providers/account/edit_profile_form.hpp"
#include "providers/auth_provider.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "services/api/api_exception.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/account/two_factor/sensitive_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/desktop/dialog_parent.hpp"
#include "ui/widgets/desktop/file_open_dialogs.hpp"

namespace lumarex::ui {
namespace {

constexpr int kDialogWidth = 420;
// The preview circles are twice this, 80 by 80; the icons inside them and the radius asked of the
// avatar factory use the same number.
constexpr int kPreviewRadius = 40;
constexpr int kNameMaxLength = 255;
// The floor for windows too low for the subtraction: a window 300 high would leave 100 after the
// chrome, and the body gets 160 instead.
constexpr int kMinScrollHeight = 160;
// What the window keeps for the dialog's title, actions and margins.
constexpr int kDialogChrome = 200;

// The dialog frame at the profile dialog's width.
class EditProfileFrame : public BaseDialog {
 public:
  using BaseDialog::BaseDialog;

 protected:
  // The natural width is fixed at 420. The minimum is capped to it, because GTK expects a minimum
  // no larger than the natural size.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = std::min(minimum, kDialogWidth);
    natural = kDialogWidth;
  }
  // The height is measured at 420 at most: when GTK offers 600, the texts are still wrapped for
  // 420, the width the frame asks for.
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_height_for_width_vfunc(std::min(width, kDialogWidth), minimum, natural);
  }
};

// One circle of the preview: the chosen photo cut to the circle, a tinted
// circle with a generic photo icon, or a tinted circle with a person icon.
class PreviewCircle : public Gtk::DrawingArea {
 public:
  // photo paints no background of its own, so it can lie over another widget; the other two looks
  // fill the circle with a tint first.
  enum class Look { photo, genericPhoto, person };

  PreviewCircle(const std::string& name, Look look) : look_(look) {
    set_name(name);
    set_size_request(2 * kPreviewRadius, 2 * kPreviewRadius);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
  }

  // Decodes `bytes` for the photo look; bytes that do not decode leave the
  // circle empty, so that whatever lies beneath shows.
  void setPhoto(const std::string& bytes) {
    photo_.reset();
    try {
      auto loader = Gdk::PixbufLoader::create();
      // The loader takes the bytes in memory and finds the format itself. close() must follow the
      // last write, because it completes the image and reports data that ends too early; the
      // pixbuf is fetched after that.
      loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
      loader->close();
      photo_ = loader->get_pixbuf();
    } catch (const Glib::Error&) {
      photo_.reset();
    }
    queue_draw();
  }
  bool showsPhoto() const { return static_cast<bool>(photo_); }

 protected:
  // Centres the circle in whatever space was allocated: at a width of 100, x is 10. The clip keeps
  // photo and tint inside the circle, and the save and restore pair keeps the clip and
  // paintPhoto's scaling from leaking out.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double size = 2.0 * kPreviewRadius;
    const double x = (get_allocated_width() - size) / 2;
    const double y = (get_allocated_height() - size) / 2;
    cr->save();
    cr->arc(x + kPreviewRadius, y + kPreviewRadius, kPreviewRadius, 0, 2 * std::numbers::pi);
    cr->clip();
    if (look_ == Look::photo) {
      if (photo_) paintPhoto(cr, x, y, size);
    } else {
      // The tint is the theme's text colour at 16 percent, so it follows light and dark themes
      // without a colour of its own.
      const Gdk::RGBA ink = get_style_context()->get_color(get_state_flags());
      cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), 0.16);
      cr->paint();
      paintIcon(cr, x, y, size, ink);
    }
    cr->restore();
    return true;
  }

 private:
  // Fills the circle and crops what is left over, by taking the larger of the two scales. A photo
  // of 160 by 320 gives 0.5 and 0.25; 0.5 wins, the picture becomes 80 by 160 and starts 40 above
  // the circle.
  void paintPhoto(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double size) const {
    const double width = photo_->get_width();
    const double height = photo_->get_height();
    if (width <= 0 || height <= 0) return;
    const double scale = std::max(size / width, size / height);
    // The shift comes before the scale, since its numbers are in widget units; after the scale
    // they would be multiplied by it.
    cr->translate(x + (size - width * scale) / 2, y + (size - height * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, photo_, 0, 0);
    cr->paint();
  }

  // The icon is half as wide as the circle. When the theme has no such icon or loading it fails,
  // the tinted circle stays plain.
  void paintIcon(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double size, const Gdk::RGBA& ink) const {
    const int iconSize = kPreviewRadius;
    const char* name = look_ == Look::genericPhoto ? "image-x-generic-symbolic" : "avatar-default-symbolic";
    Glib::RefPtr<Gdk::Pixbuf> icon;
    try {
      const auto info = Gtk::IconTheme::get_default()->lookup_icon(name, iconSize, Gtk::ICON_LOOKUP_FORCE_SIZE);
      bool symbolic = false;
      // The one ink colour also stands for the success, warning and error colours, so the icon has
      // a single tone.
      if (info) icon = info.load_symbolic(ink, ink, ink, ink, symbolic);
    } catch (const Glib::Error&) {
      return;
    }
    if (!icon) return;
    Gdk::Cairo::set_source_pixbuf(cr, icon, x + (size - icon->get_width()) / 2, y + (size - icon->get_height()) / 2);
    cr->paint();
  }

  Look look_;
  Glib::RefPtr<Gdk::Pixbuf> photo_;
};

// The primary action that shows a spinner in place of its label while a
// save runs, keeping its size.
class SaveButton : public Gtk::Button {
 public:
  SaveButton(LocaleScope& scope, TextSource label, std::function<void()> onPressed) : onPressed_(std::move(onPressed)) {
    ensureComponentStyles();
    get_style_context()->add_class(component_class::baseButton);
    get_style_context()->add_class(css_class::filledButton);
    // The label source is used twice: copied here and moved into the accessible name on the next
    // line, so the order must stay. The accessible name keeps the button announced while the
    // spinner hides the label.
    bindLabel(scope, label_, label);
    bindAccessibleName(scope, *this, std::move(label));
    spinner_.set_size_request(16, 16);
    face_.add(label_, "label");
    face_.add(spinner_, "spinner");
    // A homogeneous stack is as large as its largest page, which keeps the button's size when
    // label and spinner change places.
    face_.set_homogeneous(true);
    add(face_);
    set_halign(Gtk::ALIGN_START);
    set_valign(Gtk::ALIGN_CENTER);
    show_all();
  }

  // The spinner is stopped when hidden, so that it does not go on animating unseen.
  void setBusy(bool busy) {
    face_.set_visible_child(busy ? "spinner" : "label");
    if (busy) {
      spinner_.start();
    } else {
      spinner_.stop();
    }
  }

 protected:
  void on_clicked() override {
    Gtk::Button::on_clicked();
    if (onPressed_) onPressed_();
  }

 private:
  std::function<void()> onPressed_;
  Gtk::Stack face_;
  Gtk::Label label_;
  Gtk::Spinner spinner_;
};

// The desktop's file dialog for one picture. The edit dialog runs it away
// from the app itself (pickPhotoFromGallery).
PhotoFilePicker desktopPhotoPicker(NavigatorKey key, LocaleScope& scope, AppLockAccess* lock) {
  // The returned picker shares ownership of the dialogs object, so it stays alive as long as a
  // copy of the picker does. The scope is held by reference and must outlive it.
  auto dialogs = std::make_shared<FileOpenDialogs>(dialogParentOf(key), lock, AwayFromAppBy::caller);
  return [dialogs, &scope]() -> Task<std::optional<std::filesystem::path>> {
    // Read at each pick, so the file dialog opens in the language set at that time.
    const AppLocalizations& texts = catalogueOf(scope);
    const auto picked = co_await dialogs->pickFile(
        texts.editProfileChoosePhotoAction(),
        FileTypeFilter{texts.searchFilterPhotosLabel(),
                       {"jpg", "jpeg", "png", "webp", "gif", "tif", "tiff", "bmp", "heic", "heif", "avif"}});
    if (!picked) co_return std::nullopt;
    co_return std::filesystem::path(*picked);
  };
}

// Picks a file away from the app and reads it, refusing anything but a
// regular file small enough to be a photo before a byte of it is read.
Task<std::optional<std::string>> pickPhotoFromGallery(PhotoFilePicker pick, AppLockAccess* lock) {
  std::optional<std::filesystem::path> picked;
  if (!pick) co_return std::nullopt;
  co_await whileAwayFromApp(lock, [&picked, &pick]() -> Task<void> { picked = co_await pick(); });
  if (!picked) co_return std::nullopt;
  // The read runs on the io lane, so a slow disk does not stall the window. The path is copied
  // into the job.
  co_return co_await onWorker(Lane::io, [file = *picked] { return readPickedPhoto(file); });
}

class EditProfileContent : public Gtk::ScrolledWindow {
 public:
  // form_ reads services_ in its initialiser, so services_ has to be declared before it. Without a
  // signed-in user the name starts empty.
  EditProfileContent(Route& route, Navigator& navigator, EditProfileServices services, int windowHeight)
      : route_(&route),
        navigator_(&navigator),
        scope_(navigator.root().localeScope()),
        services_(std::move(services)),
        form_(services_.auth.user() ? services_.auth.user()->name : std::string()) {
    ensureComponentStyles();
    // A picker handed in by the caller is kept; the desktop's file dialog is the fallback.
    if (!services_.pickPhotoFile) services_.pickPhotoFile = desktopPhotoPicker(services_.key, scope_, services_.lock);
    set_name("edit-profile-content");
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // The body asks for the height it needs, up to the limit on the next line: 500 in a window 700
    // high. Beyond that it scrolls.
    set_propagate_natural_height(true);
    set_max_content_height(std::max(kMinScrollHeight, windowHeight - kDialogChrome));
    column_.get_style_context()->add_class(css_class::dialogContent);

    auto* photoLabel = makeDialogText("edit-profile-photo-label");
    bindLabel(scope_, *photoLabel, [this] { return texts().editProfilePhotoLabel(); });
    column_.pack_start(*photoLabel, false, false);
    buildPhotoRow();
    hint_ = makeDialogText("edit-profile-photo-hint");
    hint_->get_style_context()->add_class(css_class::muted);
    column_.pack_start(*hint_, false, false);

    // The text is set before the buffer's signals are connected further down, so the starting name
    // is not taken for an edit.
    name_->set_text(form_.nameText());
    nameField_ = Gtk::manage(new AppTextField(
        name_, scope_, [this] { return texts().editProfileNameLabel(); },
        AppTextFieldOptions{.onSubmitted = [this] { save(); }}));
    Gtk::Entry& entry = nameField_->entry();
    entry.set_name("edit-profile-name");
    entry.set_max_length(kNameMaxLength);
    entry.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_WORDS);
    column_.pack_start(*nameField_, false, false);
    nameError_ = makeDialogText("edit-profile-name-error", component_class::errorText);
    bindLabel(scope_, *nameError_, [this] { return texts().editProfileNameRequired(); });
    // Kept out of show_all; refresh alone decides when the message shows. The same holds for the
    // other parts marked this way.
    nameError_->set_no_show_all(true);
    column_.pack_start(*nameError_, false, false);
    error_ = makeDialogText("edit-profile-error", component_class::errorText);
    error_->set_no_show_all(true);
    column_.pack_start(*error_, false, false);
    add(column_);

    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::secondary, [this] { close(std::nullopt); }));
    cancel_->set_name("edit-profile-cancel");
    save_ = Gtk::manage(new SaveButton(
        scope_, [this] { return texts().editProfileSaveAction(); }, [this] { save(); }));
    save_->set_name("edit-profile-save");

    // Both signals are needed, since the buffer reports inserted and deleted text separately.
    nameChanged_ = name_->signal_inserted_text().connect([this](guint, const char*, guint) { edited(); });
    nameDeleted_ = name_->signal_deleted_text().connect([this](guint, guint) { edited(); });
    userChanged_ = services_.auth.signal_changed().connect([this] { refresh(); });
    localeChanged_ = scope_.signal_changed().connect([this] { refresh(); });
    // refresh comes after show_all, so that it has the last word on what is visible.
    show_all();
    refresh();
  }

  // The provider and the scope live on after the dialog, and the buffer may be held elsewhere; a
  // handler still connected would call into a destroyed object.
  ~EditProfileContent() override {
    nameChanged_.disconnect();
    nameDeleted_.disconnect();
    userChanged_.disconnect();
    localeChanged_.disconnect();
  }

  std::vector<Gtk::Widget*> actions() { return {cancel_, save_}; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }
  LocaleScope& scope() { return scope_; }

 private:
  // Stacks the three previews in an overlay. The avatar is added first and so lies lowest, beneath
  // the chosen photo.
  void buildPhotoRow() {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
    row->set_name("edit-profile-photo-row");
    avatarSlot_.set_name("edit-profile-avatar");
    avatarSlot_.set_size_request(2 * kPreviewRadius, 2 * kPreviewRadius);
    avatarSlot_.set_halign(Gtk::ALIGN_CENTER);
    avatarSlot_.set_valign(Gtk::ALIGN_CENTER);
    pendingPhoto_ = Gtk::manage(new PreviewCircle("edit-profile-pending-photo", PreviewCircle::Look::photo));
    genericPhoto_ = Gtk::manage(new PreviewCircle("edit-profile-generic-photo", PreviewCircle::Look::genericPhoto));
    preview_.set_name("edit-profile-preview");
    preview_.set_valign(Gtk::ALIGN_CENTER);
    // The circles lie over a frame of their size, so that each shows or
    // hides on its own.
    auto* frame = Gtk::manage(new Gtk::Box());
    frame->set_size_request(2 * kPreviewRadius, 2 * kPreviewRadius);
    preview_.add(*frame);
    preview_.add_overlay(avatarSlot_);
    preview_.add_overlay(*pendingPhoto_);
    preview_.add_overlay(*genericPhoto_);
    avatarSlot_.set_no_show_all(true);
    pendingPhoto_->set_no_show_all(true);
    genericPhoto_->set_no_show_all(true);
    row->pack_start(preview_, false, false);

    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    buttons->set_valign(Gtk::ALIGN_CENTER);
    choose_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().editProfileChoosePhotoAction(); }, BaseButtonTone::secondary,
        [this] { choose(); }, "folder-pictures-symbolic"));
    choose_->set_name("edit-profile-choose");
    remove_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().editProfileRemovePhotoAction(); }, BaseButtonTone::ghost,
        [this] { removePhoto(); }));
    remove_->set_name("edit-profile-remove");
    remove_->set_no_show_all(true);
    buttons->pack_start(*choose_, false, false);
    buttons->pack_start(*remove_, false, false);
    row->pack_start(*buttons, true, true);
    column_.pack_start(*row, false, false);
  }

  void edited() {
    form_.setNameText(name_->get_text().raw());
    refresh();
  }

  std::optional<std::string> avatarUrl() const {
    const auto& user = services_.auth.user();
    return user ? user->avatarUrl : std::nullopt;
  }

  // Brings every control in line with the form.
  void refresh() {
    // Three cases: with no pending photo the avatar shows; with a previewable one the photo lies
    // over the avatar; with one that cannot be previewed the generic circle stands alone and the
    // hint says that it is converted on saving.
    const auto& pending = form_.pendingPhoto();
    const bool previewable = pending && pending->previewable;
    pendingPhoto_->set_visible(previewable);
    genericPhoto_->set_visible(pending && !pending->previewable);
    // The avatar stays beneath a previewable photo because that circle paints nothing when its
    // bytes do not decode; the place would otherwise be blank.
    avatarSlot_.set_visible(!pending || previewable);
    if (avatarSlot_.get_visible()) showAvatar();
    remove_->set_visible(form_.offersRemove(avatarUrl()));
    hint_->set_text(pending && !pending->previewable ? texts().editProfilePhotoConvertOnSave()
                                                     : texts().editProfilePhotoHint());
    nameError_->set_visible(form_.nameMissing());
    error_->set_text(errorText_.value_or(""));
    error_->set_visible(errorText_.has_value());

    choose_->set_sensitive(!busy_);
    remove_->set_sensitive(!busy_);
    cancel_->set_sensitive(!busy_);
    nameField_->set_sensitive(!busy_);
    save_->set_sensitive(!busy_ && !form_.nameMissing());
    // Choosing a photo makes the dialog busy too, but the spinner is for a save.
    save_->setBusy(busy_ && saving_);
    // A control that turned insensitive while work ran lost the focus; it
    // comes back to the name field, so that keys still reach the dialog.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    // Focus is set only when the window has none, so a refresh during typing or on another control
    // does not pull it away.
    if (!busy_ && window != nullptr && window->get_focus() == nullptr) nameField_->entry().grab_focus();
  }

  // The account's avatar for the name typed so far; beneath a chosen photo
  // it shows no stored photo, and none once its removal is asked for.
  void showAvatar() {
    std::optional<std::string> address;
    if (!form_.pendingPhoto()) address = form_.shownAddress(avatarUrl());
    // Name and address together decide what the avatar looks like. When neither has changed, the
    // widget is kept, so a refresh for some other reason does not make a new one.
    std::pair<std::string, std::optional<std::string>> shows{form_.name(), address};
    if (avatar_ != nullptr && shows == avatarShows_) return;
    if (avatar_ != nullptr) avatarSlot_.remove(*avatar_);
    // The factory may be missing or may return null; the person circle takes its place in both
    // cases.
    avatar_ = services_.avatar ? services_.avatar(shows.first, shows.second, kPreviewRadius) : nullptr;
    if (avatar_ == nullptr)
      avatar_ = Gtk::manage(new PreviewCircle("edit-profile-person", PreviewCircle::Look::person));
    avatar_->set_halign(Gtk::ALIGN_CENTER);
    avatar_->set_valign(Gtk::ALIGN_CENTER);
    avatarSlot_.pack_start(*avatar_, true, true);
    // The slot is left out of show_all, so a new avatar has to be shown by itself.
    avatar_->show();
    avatarShows_ = std::move(shows);
  }

  // Leaving out `saving` means work without the spinner, and it also clears the flag when a save
  // ends.
  void setBusy(bool busy, bool saving = false) {
    busy_ = busy;
    saving_ = saving;
    refresh();
  }

  void removePhoto() {
    if (busy_) return;
    form_.removePhoto();
    refresh();
  }

  void choose() {
    if (busy_) return;
    tasks_.start(choosePhoto(), "Choosing a profile photo failed");
  }

  // A dismissed picker leaves the form as it was. A file that cannot be prepared and one whose
  // reading throws end in the same message, and the earlier choice stays.
  Task<void> choosePhoto() {
    errorText_.reset();
    setBusy(true);
    bool unreadable = false;
    try {
      const auto bytes = co_await pickPhotoFromGallery(services_.pickPhotoFile, services_.lock);
      if (bytes) {
        auto prepared = co_await prepareAvatarUpload(*bytes);
        if (prepared) {
          form_.choosePhoto(std::move(*prepared));
          // Follows the form's change, because it takes the bytes from there. The circle becomes
          // visible with the refresh in setBusy below.
          showPendingPhoto();
        } else {
          unreadable = true;
        }
      }
    } catch (...) {
      log::failure("Reading a profile photo failed", std::current_exception());
      unreadable = true;
    }
    // Set before setBusy, whose refresh puts the message on screen.
    if (unreadable) errorText_ = texts().editProfilePhotoUnreadableMessage();
    setBusy(false);
  }

  // Decoding happens once for each choice, not in refresh, which runs at every keystroke.
  void showPendingPhoto() {
    const auto& pending = form_.pendingPhoto();
    if (pending && pending->previewable) pendingPhoto_->setPhoto(pending->bytes);
  }

  // Enter in the name field leads here as well as the button, so the busy and missing-name tests
  // are repeated although the button is insensitive then.
  void save() {
    if (busy_ || form_.nameMissing()) return;
    const auto& user = services_.auth.user();
    if (!user) return;
    ProfileSavePlan plan = form_.planSave(*user);
    // With nothing to save no request is sent, and the dialog closes with no result, as after a
    // cancel.
    if (plan.empty()) {
      close(std::nullopt);
      return;
    }
    tasks_.start(send(std::move(plan)), "Saving the profile failed");
  }

  // A success closes with true; a failure keeps the dialog and the entered values, so the user can
  // try again.
  Task<void> send(ProfileSavePlan plan) {
    errorText_.reset();
    setBusy(true, true);
    AuthProvider& auth = services_.auth;
    std::optional<std::string> failure;
    try {
      // The provider finishes the whole save also when the dialog goes.
      co_await auth.saveProfile(std::move(plan));
    } catch (const ApiException& error) {
      // Service errors are caught ahead of the catch-all because they can carry a text for the
      // user; the others are logged and get the general message.
      failure = failureText(error);
    } catch (...) {
      log::failure("Saving the profile failed", std::current_exception());
      failure = texts().editProfileFailedMessage();
    }
    if (!failure) {
      // Closing may destroy this content, so the task ends right after it without touching a
      // member.
      close(true);
      co_return;
    }
    errorText_ = std::move(failure);
    setBusy(false);
  }

  // The first message given for a field wins, being the most exact. Without one, an error with no
  // status code gets the general text, and one with a status code shows its own message.
  std::string failureText(const ApiException& error) const {
    for (const auto& [field, messages] : error.fieldErrors()) {
      if (!messages.empty()) return messages.front();
    }
    if (!error.statusCode()) return texts().editProfileFailedMessage();
    return error.message();
  }

  // The route may already be gone, for instance when a save ends after the dialog was removed, so
  // the navigator is asked before route_ is dereferenced. None becomes an empty result.
  void close(std::optional<bool> result) {
    if (!navigator_->contains(route_)) return;
    navigator_->removeRoute(*route_, result ? RouteResult(*result) : RouteResult());
  }

  Route* route_;
  Navigator* navigator_;
  LocaleScope& scope_;
  EditProfileServices services_;
  EditProfileForm form_;
  bool busy_ = false;
  bool saving_ = false;
  std::optional<std::string> errorText_;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Overlay preview_;
  Gtk::Box avatarSlot_;
  Gtk::Widget* avatar_ = nullptr;
  // The name and address avatar_ was built for; meaningful once avatar_ is set.
  std::pair<std::string, std::optional<std::string>> avatarShows_;
  PreviewCircle* pendingPhoto_ = nullptr;
  PreviewCircle* genericPhoto_ = nullptr;
  BaseButton* choose_ = nullptr;
  BaseButton* remove_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  // The text lives in this buffer, which the field is built on; edits are watched here rather than
  // on the entry.
  Glib::RefPtr<Gtk::EntryBuffer> name_ = Gtk::EntryBuffer::create();
  AppTextField* nameField_ = nullptr;
  Gtk::Label* nameError_ = nullptr;
  Gtk::Label* error_ = nullptr;
  BaseButton* cancel_ = nullptr;
  SaveButton* save_ = nullptr;
  sigc::connection nameChanged_;
  sigc::connection nameDeleted_;
  sigc::connection userChanged_;
  sigc::connection localeChanged_;
  // Declared last and so destroyed first, while the members its tasks use still exist.
  TaskScope tasks_;
};

}  // namespace

// Returns true after a save, and none when the dialog was cancelled, had nothing to save or could
// not open for lack of a navigator.
Task<std::optional<bool>> showEditProfileDialog(EditProfileServices services) {
  Navigator* navigator = services.key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  const RouteResult result =
      co_await showDialog(services.key, [navigator, services](Route& route) -> std::unique_ptr<Gtk::Widget> {
        AppRoot& root = navigator->root();
        // The root's height is the fallback for a root that is not inside a window. The height is
        // taken once, at opening, and sets the limit of the scrolling body.
        int windowHeight = root.get_allocated_height();
        if (auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel())) windowHeight = window->get_height();
        auto* content = Gtk::manage(new EditProfileContent(route, *navigator, services, windowHeight));
        auto dialog = std::make_unique<EditProfileFrame>(
            navigator->key(), content->scope(), [content] { return content->texts().editProfileDialogTitle(); },
            *content, content->actions());
        dialog->set_name("EditProfileDialog");
        return dialog;
      });
  co_return resultAs<bool>(result);
}

}  // namespace lumarex::ui
