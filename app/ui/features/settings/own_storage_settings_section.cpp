/*
 * Shows and edits the user's own storage in a box whose content is rebuilt as a whole from one
 * state object. Typed text goes to the state at once; changes of the state or the language come
 * back as a scheduled rebuild(), which copies changed fields into the buffers and then builds the
 * rows anew. The buffers belong to the section and outlive each set of widgets, so a rebuild keeps
 * what was typed. The entries' edit handlers and the warning pointer belong to one set of widgets
 * and must be dropped before it goes.
 */
#include "ui/features/settings/own_storage_settings_section.hpp"

#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/textview.h>
#include <pango/pango.h>

#include <algorithm>
#include <cctype>

#include "core/trim_white_space.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/settings/settings_callout.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_option_row.hpp"
#include "ui/features/settings/settings_rows.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/features/storage/storage_kind_texts.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

// The most lines a hint may take; a longer one ends in an ellipsis.
constexpr int kHintLines = 4;
// Text lines visible in the key area, which sets its fixed height.
constexpr int kPrivateKeyLines = 4;
constexpr int kKindDropdownWidth = 420;

// A passed check's icon in the primary colour; the buttons' cells without
// the padding the theme gives flow-box children, so the first button lines
// up with the fields above it.
constexpr const char* kSheet = R"css(
.lumarex-own-storage-passed { color: @lumarex_primary; }
#own-storage-buttons > flowboxchild { padding: 0; }
)css";

// The flag takes the result of the installation, so a failed attempt is tried again by the next
// section, while a successful one is not repeated for later sections.
void ensureSectionStyles() {
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

Gtk::Label* hintLabel(const std::string& text, const std::string& name) {
  auto* label = makeSettingsLabel(SettingsTextStyle::description, name);
  label->set_text(text);
  label->set_lines(kHintLines);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

// A note in the muted colour, or the error colour for the error tone.
Gtk::Label* noteLabel(const std::string& text, bool error, const std::string& name) {
  auto* label = makeSettingsLabel(error ? SettingsTextStyle::error : SettingsTextStyle::description, name);
  label->set_text(text);
  return label;
}

// The box is managed: the container it is packed into owns it, and it goes when that container's
// content is removed.
Gtk::Box* column(int spacing = 8) {
  return Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing));
}

// Works byte by byte, which is enough for comparing a URL scheme. The lambda takes unsigned char
// because std::tolower is undefined for negative values, which bytes above 127 would be where char
// is signed.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A check name not listed here is shown as it came, so a new kind of check still gets a line, only
// untranslated.
std::string checkLabel(const AppLocalizations& texts, const std::string& name) {
  if (name == "connect") return texts.ownStorageCheckConnect();
  if (name == "write") return texts.ownStorageCheckWrite();
  if (name == "read") return texts.ownStorageCheckRead();
  if (name == "sign") return texts.ownStorageCheckSign();
  if (name == "delete") return texts.ownStorageCheckDelete();
  return name;
}

}  // namespace

OwnStorageSettingsSection::OwnStorageSettingsSection(LocaleScope& scope, OwnStorageSectionPorts ports)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), scope_(scope), state_(std::move(ports)) {
  set_name("OwnStorageSettingsSection");
  ensureSectionStyles();
  // The buffers must exist before the first rebuild(), which compares them with the state and
  // hands them to the entries.
  for (auto& buffer : buffers_) buffer = Gtk::EntryBuffer::create();
  replacePrivateKeyBuffer();
  // Scheduled and not run in place: the change can come from the handler of a button or dropdown
  // that rebuild() is about to remove.
  stateChanged_ = state_.signal_changed().connect([this] { rebuild_.schedule(); });
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  rebuild();
  // Started last, when the change handler is connected and there is content to replace, so
  // whatever the start announces leads to a redraw.
  state_.start();
}

OwnStorageSettingsSection::~OwnStorageSettingsSection() {
  // The signals are cut first, so that clearing the fields below cannot schedule another rebuild
  // of a section that is being destroyed.
  stateChanged_.disconnect();
  localeChanged_.disconnect();
  // Emptying the buffers below must reach no entry handler: the widgets
  // they name may be gone already.
  dropFieldEdits();
  for (auto& buffer : buffers_) buffer->set_text("");
  // The key buffer's own handler is still connected, so emptying a key here empties the state's
  // field as well. That is allowed because members are destroyed only after this body ends.
  privateKey_->set_text("");
}

// Starts an empty buffer whose edits go to the state. The handler belongs to the buffer and not to
// fieldEdits_, so it lasts across rebuilds and ends with the buffer.
void OwnStorageSettingsSection::replacePrivateKeyBuffer() {
  privateKey_ = Gtk::TextBuffer::create();
  // The handler gets a plain pointer: a RefPtr held by the buffer's own signal would keep the
  // buffer alive for good, with the key's text in it.
  Gtk::TextBuffer* buffer = privateKey_.operator->();
  buffer->signal_changed().connect(
      [this, buffer] { state_.setField(OwnStorageField::privateKey, buffer->get_text().raw()); });
}

void OwnStorageSettingsSection::dropFieldEdits() {
  for (sigc::connection& edits : fieldEdits_) edits.disconnect();
  fieldEdits_.clear();
  // The warning label is part of the content about to be removed; with the pointer cleared,
  // updateInsecureWarning() does nothing until a new form sets it.
  insecureWarning_ = nullptr;
}

// The order matters. The edit handlers go first, so that copying into the buffers does not write
// back into the state. The fields are copied before build(), since new entries and the key's view
// take the buffers as they are then. The warning comes last, because only build() creates its
// label.
void OwnStorageSettingsSection::rebuild() {
  dropFieldEdits();
  copyFieldsFromState();
  // The old content is a managed widget, so removing it from the box destroys it and everything
  // inside; no pointer into it may be used from here on.
  if (content_ != nullptr) remove(*content_);
  content_ = build();
  pack_start(*content_, false, false);
  content_->show_all();
  updateInsecureWarning();
}

// The state empties or fills fields (a load, the end of a save): the
// buffers follow. A secret emptied goes from the buffer too; the key's text
// buffer is replaced, so nothing of it stays in the view.
void OwnStorageSettingsSection::copyFieldsFromState() {
  // The version starts at -1 in the section and is compared before anything else, so a rebuild for
  // a change of language or of the busy state alone leaves the buffers untouched.
  if (fieldsVersion_ == state_.fieldsVersion()) return;
  fieldsVersion_ = state_.fieldsVersion();
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    const auto which = static_cast<OwnStorageField>(i);
    // The key has several lines and lives in a text buffer, which is treated separately below.
    if (which == OwnStorageField::privateKey) continue;
    const std::string& text = state_.field(which);
    // raw() makes this a comparison of bytes; comparing as Glib::ustring would collate by locale
    // and could take two different texts for equal. Equal text is left alone, as set_text would
    // delete and insert it again.
    if (buffers_[i]->get_text().raw() != text) buffers_[i]->set_text(text);
  }
  // Only emptying is followed for the key: a key that the state holds is not copied into the view,
  // because it got there from this buffer's handler.
  if (state_.field(OwnStorageField::privateKey).empty() && privateKey_->size() > 0) replacePrivateKeyBuffer();
}

Gtk::Widget* OwnStorageSettingsSection::build() {
  // While loading there are no fields, buttons or warning label, only the spinner; the rebuild
  // after the load brings the rows.
  if (state_.loading()) {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->set_name("own-storage-loading");
    spinner->set_size_request(24, 24);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->start();
    return spinner;
  }
  const AppLocalizations& texts = catalogueOf(scope_);
  return Gtk::manage(new SettingsGroup(texts.ownStorageSectionTitle(), texts.ownStorageSectionHint(),
                                       {statusRow(), kindRow(), formRow()}));
}

Gtk::Widget* OwnStorageSettingsSection::statusRow() {
  const AppLocalizations& texts = catalogueOf(scope_);
  auto* lines = column(4);
  // A state not yet there and a state without a configuration give the same empty optional, and
  // both are shown as nothing configured.
  const std::optional<OwnStorageConfiguration> configuration =
      state_.state() ? state_.state()->configuration : std::nullopt;
  if (!configuration) {
    lines->pack_start(*noteLabel(texts.ownStorageNothingConfiguredLabel(), false, "own-storage-status-none"), false,
                      false);
  } else {
    auto* kind = makeSettingsLabel(SettingsTextStyle::title, "own-storage-status-kind");
    kind->set_text(texts.ownStorageCurrentKindLabel(storageKindLabel(texts, configuration->storageKind)));
    lines->pack_start(*kind, false, false);
    lines->pack_start(
        *noteLabel(configuration->verified ? texts.ownStorageVerifiedLabel() : texts.ownStorageUnverifiedLabel(),
                   !configuration->verified, "own-storage-status-verified"),
        false, false);
    if (configuration->credentialsOnDevice) {
      auto* held = noteLabel(texts.ownStorageCredentialsOnDeviceLabel(), false, "own-storage-status-on-device");
      held->get_style_context()->add_class(textRoleClass("bodySmall"));
      lines->pack_start(*held, false, false);
    }
    if (configuration->lastError) {
      auto* last =
          noteLabel(texts.ownStorageLastErrorLabel(*configuration->lastError), true, "own-storage-status-last-error");
      last->get_style_context()->add_class(textRoleClass("bodySmall"));
      // Selectable, so that the user can copy the error's text.
      last->set_selectable(true);
      lines->pack_start(*last, false, false);
    }
  }
  auto* callout = Gtk::manage(new SettingsCallout(*lines, SettingsCalloutTone::neutral));
  callout->set_name("own-storage-status");
  return callout;
}

Gtk::Widget* OwnStorageSettingsSection::kindRow() {
  const AppLocalizations& texts = catalogueOf(scope_);
  const StorageKind chosen = state_.chosenKind();
  Gtk::Widget* footer = nullptr;
  // S3 has no callout. For the other kinds the footer lists one line per limitation, named from 1
  // upwards: the first label is own-storage-limitation-1.
  if (chosen != StorageKind::s3) {
    auto* lines = column(6);
    int i = 0;
    for (const std::string& limitation : storageKindLimitations(texts, chosen)) {
      auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      auto* icon = Gtk::manage(new Gtk::Image());
      icon->set_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_MENU);
      icon->get_style_context()->add_class(component_class::errorText);
      icon->set_valign(Gtk::ALIGN_START);
      line->pack_start(*icon, false, false);
      line->pack_start(*noteLabel(limitation, false, "own-storage-limitation-" + std::to_string(++i)), true, true);
      lines->pack_start(*line, false, false);
    }
    auto* callout = Gtk::manage(new SettingsCallout(*lines, SettingsCalloutTone::danger));
    callout->set_name("own-storage-limitations");
    footer = callout;
  }
  std::function<void(const StorageKind&)> onChanged;
  // While the state is busy the handler stays empty, so this row cannot start chooseKind() beside
  // a running task. The next draw with busy() false sets it again.
  if (!state_.busy()) {
    // tasks_ is the section's last member and so the first one destroyed, before state_, on which
    // its tasks run.
    onChanged = [this](const StorageKind& kind) { tasks_.start(state_.chooseKind(kind), "Storage kind not chosen"); };
  }
  auto* row = Gtk::manage(new SettingsDropdownRow<StorageKind>(
      {.title = texts.ownStorageProtocolLabel(),
       .description = chosen == StorageKind::s3 ? texts.ownStorageKindS3Hint() : texts.ownStorageKindDeviceHeldHint(),
       .options = {{StorageKind::s3, storageKindLabel(texts, StorageKind::s3), {}},
                   {StorageKind::webdav, storageKindLabel(texts, StorageKind::webdav), {}},
                   {StorageKind::sftp, storageKindLabel(texts, StorageKind::sftp), {}}},
       .value = chosen,
       .onChanged = std::move(onChanged),
       .footer = footer,
       .dropdownWidth = kKindDropdownWidth},
      texts.settingsUnlistedValue()));
  row->set_name("own-storage-kind-row");
  row->dropdown().set_name("own-storage-kind");
  return row;
}

Gtk::Widget* OwnStorageSettingsSection::formRow() {
  auto* box = column(16);
  box->set_name("own-storage-form-row");
  // S3 has its form on every device. For another kind the device must speak it: with SFTP chosen,
  // a device that does gets the address and login fields, and one that does not gets only the
  // display host.
  Gtk::Widget* form = state_.chosenKind() == StorageKind::s3 ? s3Form()
                      : state_.deviceSpeaksChosenKind()      ? deviceForm()
                                                             : displayHostForm();
  box->pack_start(*form, false, false);
  box->pack_start(*buttons(), false, false);
  // results() gives null when there is nothing to tell, and null must not be packed.
  if (Gtk::Widget* shown = results()) box->pack_start(*shown, false, false);
  box->set_margin_top(12);
  box->set_margin_bottom(12);
  return box;
}

// Builds one entry on the section's buffer for that field. The enumeration's value is the index,
// so each field needs a value below the size of buffers_, which operator[] does not check.
AppTextField* OwnStorageSettingsSection::field(OwnStorageField which, std::string name, TextSource label,
                                               std::string hint, bool obscured, Gtk::InputPurpose purpose) {
  auto* field = Gtk::manage(new AppTextField(buffers_[static_cast<std::size_t>(which)], scope_, std::move(label),
                                             {.obscureText = obscured, .keyboardType = purpose, .autocorrect = false}));
  field->set_name(name);
  field->entry().set_name(name + "-entry");
  field->entry().set_sensitive(!state_.busy());
  // The lambda holds a plain pointer to the field, valid only while this form stands; that is why
  // the connection is kept in fieldEdits_ and cut by dropFieldEdits() before the form is removed.
  fieldEdits_.push_back(field->entry().signal_changed().connect([this, which, field] {
    state_.setField(which, field->entry().get_text());
    // Comes after setField() because the warning is worked out from the state's address and not
    // from the entry. It changes the label in place, so the entry keeps its focus and cursor.
    if (which == OwnStorageField::address) updateInsecureWarning();
  }));
  if (!hint.empty()) field->pack_start(*hintLabel(hint, name + "-hint"), false, false);
  return field;
}

Gtk::Widget* OwnStorageSettingsSection::s3Form() {
  const AppLocalizations& texts = catalogueOf(scope_);
  // The label lambdas capture the scope itself and not the section, and look the text up at each
  // call. The hints are plain strings, fixed here until the next rebuild.
  auto& scope = scope_;
  auto* form = column(12);
  form->set_name("own-storage-s3-form");
  form->pack_start(*field(
                       OwnStorageField::endpoint, "own-storage-endpoint",
                       [&scope] { return catalogueOf(scope).ownStorageEndpointLabel(); },
                       texts.ownStorageEndpointHint(), false, Gtk::INPUT_PURPOSE_URL),
                   false, false);
  form->pack_start(*field(
                       OwnStorageField::region, "own-storage-region",
                       [&scope] { return catalogueOf(scope).ownStorageRegionLabel(); }, ""),
                   false, false);
  form->pack_start(*field(
                       OwnStorageField::bucket, "own-storage-bucket",
                       [&scope] { return catalogueOf(scope).ownStorageBucketLabel(); }, ""),
                   false, false);
  form->pack_start(
      *field(
          OwnStorageField::folder, "own-storage-folder",
          [&scope] { return catalogueOf(scope).ownStorageKeyPrefixLabel(); }, texts.ownStorageKeyPrefixHint()),
      false, false);
  form->pack_start(*field(
                       OwnStorageField::accessKey, "own-storage-access-key",
                       [&scope] { return catalogueOf(scope).ownStorageAccessKeyLabel(); }, ""),
                   false, false);
  form->pack_start(
      *field(
          OwnStorageField::secretKey, "own-storage-secret-key",
          [&scope] { return catalogueOf(scope).ownStorageSecretKeyLabel(); }, texts.ownStorageSecretKeyHint(), true),
      false, false);
  std::function<void(bool)> onPathStyle;
  // As with the dropdown, a busy state leaves the switch without a handler.
  if (!state_.busy()) onPathStyle = [this](bool value) { state_.setUsePathStyle(value); };
  auto* pathStyle = Gtk::manage(new SettingsSwitchRow({.title = texts.ownStoragePathStyleLabel(),
                                                       .description = texts.ownStoragePathStyleHint(),
                                                       .value = state_.usePathStyle(),
                                                       .onChanged = std::move(onPathStyle)}));
  pathStyle->set_name("own-storage-path-style");
  form->pack_start(*pathStyle, false, false);
  return form;
}

Gtk::Widget* OwnStorageSettingsSection::deviceForm() {
  const AppLocalizations& texts = catalogueOf(scope_);
  auto& scope = scope_;
  const bool sftp = state_.chosenKind() == StorageKind::sftp;
  auto* form = column(12);
  form->set_name("own-storage-device-form");
  // A locked keyring says nothing about what it holds: its note stands
  // instead of the one about the password on this device, unless a save
  // already ended on it and the results say it.
  const bool lockedIsTheError = state_.error() && state_.error()->kind == OwnStorageMessage::Kind::keyringLocked;
  if (state_.keyringLocked()) {
    // results() shows this same text for a keyringLocked error through messageText(), so the note
    // would otherwise stand twice in one form.
    if (!lockedIsTheError) {
      form->pack_start(*noteLabel(texts.ownStorageKeyringLockedLabel(), true, "own-storage-keyring-locked"), false,
                       false);
    }
  } else {
    form->pack_start(
        *noteLabel(state_.heldOnDevice() ? texts.ownStorageSavedOnDeviceLabel() : texts.ownStorageNotOnDeviceLabel(),
                   !state_.heldOnDevice(), "own-storage-device-note"),
        false, false);
  }
  form->pack_start(
      *field(
          OwnStorageField::address, "own-storage-address",
          [&scope, sftp] {
            return sftp ? catalogueOf(scope).ownStorageSftpUrlLabel() : catalogueOf(scope).ownStorageWebDavUrlLabel();
          },
          sftp ? texts.ownStorageSftpUrlHint() : texts.ownStorageWebDavUrlHint(), false, Gtk::INPUT_PURPOSE_URL),
      false, false);
  // Only the WebDAV form has the warning. For SFTP insecureWarning_ stays null, and
  // updateInsecureWarning() returns at once.
  if (!sftp) {
    auto* warning = noteLabel(texts.ownStorageInsecureUrlWarning(), true, "own-storage-insecure-warning");
    // rebuild() calls show_all() on the whole content, which would show the warning for any
    // address; this keeps the label out of it, so that only updateInsecureWarning() decides.
    warning->set_no_show_all(true);
    insecureWarning_ = warning;
    form->pack_start(*warning, false, false);
  }
  form->pack_start(*field(
                       OwnStorageField::username, "own-storage-username",
                       [&scope] { return catalogueOf(scope).ownStorageUsernameLabel(); }, ""),
                   false, false);
  form->pack_start(*field(
                       OwnStorageField::password, "own-storage-password",
                       [&scope, sftp] {
                         return sftp ? catalogueOf(scope).ownStorageSftpPasswordLabel()
                                     : catalogueOf(scope).ownStoragePasswordLabel();
                       },
                       texts.ownStoragePasswordHint(), true),
                   false, false);
  if (sftp) form->pack_start(*privateKeyField(), false, false);
  return form;
}

Gtk::Widget* OwnStorageSettingsSection::privateKeyField() {
  const AppLocalizations& texts = catalogueOf(scope_);
  auto* box = column(4);
  box->set_name("own-storage-private-key");
  auto* label = makeSettingsLabel(SettingsTextStyle::description, "own-storage-private-key-label");
  label->set_text(texts.ownStoragePrivateKeyLabel());
  auto* view = Gtk::manage(new Gtk::TextView(privateKey_));
  view->set_name("own-storage-private-key-text");
  view->set_monospace(true);
  // The area below never scrolls sideways, so long runs without spaces have to break at any
  // character.
  view->set_wrap_mode(Gtk::WRAP_CHAR);
  view->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  view->set_sensitive(!state_.busy());
  view->set_left_margin(8);
  view->set_right_margin(8);
  view->set_top_margin(4);
  view->set_bottom_margin(4);
  auto* area = Gtk::manage(new Gtk::ScrolledWindow());
  area->set_name("own-storage-private-key-area");
  area->get_style_context()->add_class(css_class::textArea);
  area->set_shadow_type(Gtk::SHADOW_IN);
  area->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Four lines high, whatever it holds; more scroll.
  const int lineHeight = std::max(1, view->create_pango_layout("M")->get_pixel_logical_extents().get_height());
  // The same minimum and maximum fix the height. The 8 is the view's top and bottom margin of 4
  // each: with a line of 17 pixels the area is 4 * 17 + 8 = 76 high.
  area->set_min_content_height(kPrivateKeyLines * lineHeight + 8);
  area->set_max_content_height(kPrivateKeyLines * lineHeight + 8);
  area->add(*view);
  box->pack_start(*label, false, false);
  box->pack_start(*area, false, false);
  box->pack_start(*hintLabel(texts.ownStoragePrivateKeyHint(), "own-storage-private-key-hint"), false, false);
  return box;
}

// For a kind this device does not speak: no address or login, only the display host, with a note
// that names the kind.
Gtk::Widget* OwnStorageSettingsSection::displayHostForm() {
  const AppLocalizations& texts = catalogueOf(scope_);
  auto& scope = scope_;
  auto* form = column(8);
  form->set_name("own-storage-display-host-form");
  form->pack_start(
      *field(
          OwnStorageField::displayHost, "own-storage-display-host",
          [&scope] { return catalogueOf(scope).ownStorageDisplayHostLabel(); }, texts.ownStorageDisplayHostHint()),
      false, false);
  auto* unsupported = noteLabel(texts.ownStorageUnsupportedHereLabel(storageKindLabel(texts, state_.chosenKind())),
                                false, "own-storage-unsupported-here");
  unsupported->get_style_context()->add_class(textRoleClass("bodySmall"));
  form->pack_start(*unsupported, false, false);
  return form;
}

// Picks the buttons by kind and state. S3 with a configuration gets save and verify; SFTP on a
// device that speaks it and holds its password gets save and forget; SFTP already recorded, on a
// device that does not speak it, gets none.
Gtk::Widget* OwnStorageSettingsSection::buttons() {
  auto& scope = scope_;
  const bool busy = state_.busy();
  const StorageKind chosen = state_.chosenKind();
  const bool speaks = state_.deviceSpeaksChosenKind();
  const std::optional<OwnStorageConfiguration> configuration =
      state_.state() ? state_.state()->configuration : std::nullopt;
  std::vector<BaseButton*> shown;
  // The account already names this kind and the device cannot use it itself, so the save button is
  // left out.
  const bool alreadyRecorded =
      chosen != StorageKind::s3 && !speaks && configuration && configuration->storageKind == chosen;
  if (!alreadyRecorded) {
    std::function<void()> onSave;
    if (!busy) onSave = [this] { tasks_.start(state_.save(), "Own storage not saved"); };
    auto* save = Gtk::manage(new BaseButton(
        scope_,
        [&scope, busy] {
          return busy ? catalogueOf(scope).ownStorageCheckingLabel() : catalogueOf(scope).ownStorageSaveAction();
        },
        BaseButtonTone::primary, std::move(onSave)));
    save->set_name("own-storage-save");
    shown.push_back(save);
  }
  if (chosen != StorageKind::s3 && speaks && state_.heldOnDevice()) {
    std::function<void()> onForget;
    if (!busy) onForget = [this] { tasks_.start(state_.forgetOnDevice(), "Own-storage password not forgotten"); };
    auto* forget = Gtk::manage(new BaseButton(
        scope_, [&scope] { return catalogueOf(scope).ownStorageForgetOnDeviceAction(); }, BaseButtonTone::secondary,
        std::move(onForget)));
    forget->set_name("own-storage-forget");
    shown.push_back(forget);
  }
  // Checking again needs something recorded, so without a configuration S3 shows only the save
  // button.
  if (chosen == StorageKind::s3 && configuration) {
    std::function<void()> onVerify;
    if (!busy) onVerify = [this] { tasks_.start(state_.checkAgain(), "Own storage not checked"); };
    auto* verify = Gtk::manage(new BaseButton(
        scope_, [&scope] { return catalogueOf(scope).ownStorageVerifyAction(); }, BaseButtonTone::secondary,
        std::move(onVerify)));
    verify->set_name("own-storage-verify");
    shown.push_back(verify);
  }
  // Side by side while they fit, else wrapped.
  auto* row = Gtk::manage(new Gtk::FlowBox());
  row->set_name("own-storage-buttons");
  row->set_selection_mode(Gtk::SELECTION_NONE);
  row->set_column_spacing(12);
  row->set_row_spacing(12);
  // With no buttons the count is still 1, since a FlowBox does not accept a maximum of 0 children
  // per line.
  const auto count = static_cast<guint>(std::max<std::size_t>(1, shown.size()));
  row->set_min_children_per_line(count);
  row->set_max_children_per_line(count);
  row->set_halign(Gtk::ALIGN_START);
  for (BaseButton* button : shown) {
    button->set_halign(Gtk::ALIGN_START);
    row->add(*button);
    // add() wraps each button in a FlowBoxChild, which is the parent meant here. Without focus of
    // its own, the Tab key goes straight to the button. Before add() there would be no parent to
    // ask.
    button->get_parent()->set_can_focus(false);
  }
  return row;
}

// Lists the checks first, then the note, then the error; each part appears only if the state has
// it, and all of them can stand together.
Gtk::Widget* OwnStorageSettingsSection::results() {
  if (state_.checks().empty() && !state_.note() && !state_.error()) return nullptr;
  const AppLocalizations& texts = catalogueOf(scope_);
  auto* box = column(6);
  box->set_name("own-storage-results");
  int i = 0;
  for (const OwnStorageCheck& check : state_.checks()) {
    // Numbered from 1, so the first check's widgets are own-storage-check-1, with -label and
    // -detail added for its texts.
    ++i;
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    line->set_name("own-storage-check-" + std::to_string(i));
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name(check.passed ? "emblem-ok-symbolic" : "dialog-error-symbolic", Gtk::ICON_SIZE_MENU);
    icon->set_name(check.passed ? "own-storage-check-passed" : "own-storage-check-failed");
    icon->get_style_context()->add_class(check.passed ? "lumarex-own-storage-passed" : component_class::errorText);
    icon->set_valign(Gtk::ALIGN_START);
    auto* words = column(2);
    auto* label = makeSettingsLabel(SettingsTextStyle::title, "own-storage-check-" + std::to_string(i) + "-label");
    label->set_text(checkLabel(texts, check.name));
    words->pack_start(*label, false, false);
    // A detail is shown for a failed check only; one that comes with a passed check is left out.
    if (!check.passed && check.detail) {
      auto* detail = noteLabel(*check.detail, true, "own-storage-check-" + std::to_string(i) + "-detail");
      detail->get_style_context()->add_class(textRoleClass("bodySmall"));
      detail->set_selectable(true);
      words->pack_start(*detail, false, false);
    }
    line->pack_start(*icon, false, false);
    line->pack_start(*words, true, true);
    box->pack_start(*line, false, false);
  }
  if (state_.note()) box->pack_start(*noteLabel(messageText(*state_.note()), false, "own-storage-note"), false, false);
  if (state_.error()) {
    box->pack_start(*noteLabel(messageText(*state_.error()), true, "own-storage-error"), false, false);
  }
  return box;
}

// Reads the address from the state, so it works both after a rebuild and after each edit. An empty
// address hides the warning.
void OwnStorageSettingsSection::updateInsecureWarning() {
  if (insecureWarning_ == nullptr) return;
  const std::string address =
      lowered(std::string(trimWhiteSpace(state_.field(OwnStorageField::address), WhiteSpace::unicode)));
  const bool insecure = address.rfind("http://", 0) == 0;
  insecureWarning_->set_visible(insecure);
}

// Apart from a given text, a message holds only its kind and gets its words here at each draw, so
// a note already on screen follows a change of language.
std::string OwnStorageSettingsSection::messageText(const OwnStorageMessage& message) const {
  const AppLocalizations& texts = catalogueOf(scope_);
  using Kind = OwnStorageMessage::Kind;
  switch (message.kind) {
    case Kind::given:
      return message.text;
    case Kind::genericError:
      return texts.authGenericError();
    case Kind::fieldsRequired:
      return texts.ownStorageFieldsRequiredMessage();
    case Kind::deviceCheckFailed:
      return texts.ownStorageDeviceCheckFailedMessage();
    case Kind::keystoreUnavailable:
      return texts.ownStorageKeystoreUnavailableMessage();
    case Kind::keyringLocked:
      return texts.ownStorageKeyringLockedLabel();
    case Kind::forgotten:
      return texts.ownStorageForgottenMessage();
    case Kind::deviceSaved:
      return texts.ownStorageDeviceSavedMessage();
    case Kind::newLocationSaved:
      return texts.ownStorageNewLocationSavedMessage();
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler that
  // checks enumerations can point out a kind added later without a text.
  return message.text;
}

}  // namespace lumarex::ui
