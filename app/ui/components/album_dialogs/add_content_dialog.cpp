/*
 * Asks how content should be added and returns the chosen action. showAddContentDialog() puts an
 * AddContent inside a BaseDialog; its four tiles each carry one AddLibraryAction and close the
 * route with it when clicked, and the awaiting coroutine turns that route result into its return
 * value. AddContent sets the tile texts again whenever the settings or the locale change, and it
 * disables the create tile while no albums folder is known.
 */
#include "ui/components/album_dialogs/add_content_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "providers/settings_provider.hpp"
#include "themes/theme_css.hpp"
#include "ui/components/album_dialogs/album_dialog_parts.hpp"
#include "ui/components/base_dialog.hpp"
#include "ui/components/catalogue.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"

namespace lumarex::ui {
namespace {

// The part of the window height the list may take. A window of 900 pixels gives 522; one of 200
// gives 116, which the lower limit raises to 120.
constexpr double kMaxHeightShare = 0.58;
constexpr int kContentWidth = 340;

// One way of adding: an icon on a tinted square, a title and a subtitle.
class AddOptionTile : public Gtk::Button {
 public:
  AddOptionTile(const std::string& name, const char* icon, DialogCloser close, AddLibraryAction action) {
    set_name(name);
    set_relief(Gtk::RELIEF_NONE);
    get_style_context()->add_class(album_dialog_class::row);
    icon_.set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
    // The pixel size overrides the menu icon size. A 20 pixel icon in the 36 pixel square below
    // leaves 8 pixels on each side.
    icon_.set_pixel_size(20);
    icon_.set_size_request(36, 36);
    icon_.set_valign(Gtk::ALIGN_START);
    icon_.get_style_context()->add_class(album_dialog_class::optionIcon);
    title_.set_xalign(0);
    title_.set_line_wrap(true);
    // Caps the label's natural width, so a long text wraps onto more lines instead of widening the
    // dialog.
    title_.set_max_width_chars(36);
    title_.get_style_context()->add_class("album-dialog-option-title");
    subtitle_.set_xalign(0);
    subtitle_.set_line_wrap(true);
    // Lets a word that is longer than the line break inside itself; the subtitle may hold such
    // words in some languages.
    subtitle_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    subtitle_.set_max_width_chars(36);
    subtitle_.get_style_context()->add_class(css_class::muted);
    subtitle_.get_style_context()->add_class(textRoleClass("bodySmall"));
    texts_.pack_start(title_, false, false);
    texts_.pack_start(subtitle_, false, false);
    row_.pack_start(icon_, false, false);
    row_.pack_start(texts_, true, true);
    add(row_);
    signal_clicked().connect([this, close, action] {
      // The state is tested here because the button stays sensitive to GTK and still sends clicks
      // when it is disabled.
      if (enabled_) close(RouteResult(action));
    });
  }

  // Sets everything that depends on the language or the state in one go, so it can be called again
  // at any time while the tile exists.
  void set(const std::string& title, const std::string& subtitle, bool enabled) {
    title_.set_text(title);
    subtitle_.set_text(subtitle);
    enabled_ = enabled;
    // A disabled row stays readable and focusable but does not react.
    if (enabled) {
      get_style_context()->remove_class(album_dialog_class::disabledOption);
    } else {
      get_style_context()->add_class(album_dialog_class::disabledOption);
    }
    if (auto accessible = get_accessible()) accessible->set_name(title);
    // A disabled tile repeats its subtitle as the tooltip; an enabled one clears the tooltip left
    // from before.
    set_tooltip_text(enabled ? std::string() : subtitle);
  }
  bool enabled() const { return enabled_; }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  bool enabled_ = true;
};

// The scrolling column of tiles. It keeps the locale scope and the settings by reference, so both
// must outlive the dialog.
class AddContent : public Gtk::ScrolledWindow {
 public:
  AddContent(LocaleScope& scope, DialogCloser close, const SettingsProvider& settings, int windowHeight)
      : scope_(scope), settings_(settings) {
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // Lets the list grow with its tiles up to the maximum below; without it a scrolled window asks
    // for only a small height.
    set_propagate_natural_height(true);
    // At most 58 % of the window's height; the rest scrolls.
    set_max_content_height(std::max(120, static_cast<int>(std::lround(windowHeight * kMaxHeightShare))));
    set_size_request(kContentWidth, -1);
    column_.set_name("add-content-options");
    createEmpty_ = addRow("add-option-create-empty", "folder-new-symbolic", close, AddLibraryAction::createEmptyAlbum);
    existing_ =
        addRow("add-option-existing-folder", "insert-link-symbolic", close, AddLibraryAction::addExistingFolder);
    importFolder_ = addRow("add-option-import-folder", "folder-symbolic", close, AddLibraryAction::importFolder);
    importFiles_ =
        addRow("add-option-import-files", "insert-image-symbolic", close, AddLibraryAction::importFilesToAlbum);
    add(column_);
    // The first row follows the albums folder while the dialog is open.
    settingsChanged_ =
        const_cast<SettingsProvider&>(settings_).signal_changed().connect(sigc::mem_fun(*this, &AddContent::refresh));
    localeChanged_ = scope_.signal_changed().connect(sigc::mem_fun(*this, &AddContent::refresh));
    // The tiles have no texts until this first call, so it comes before they are shown.
    refresh();
    show_all();
  }
  ~AddContent() override {
    settingsChanged_.disconnect();
    localeChanged_.disconnect();
  }

 private:
  // The column owns the managed tile; the returned pointer is good for as long as the column holds
  // it.
  AddOptionTile* addRow(const std::string& name, const char* icon, DialogCloser close, AddLibraryAction action) {
    auto* row = Gtk::manage(new AddOptionTile(name, icon, close, action));
    column_.pack_start(*row, false, false);
    return row;
  }

  // Runs for both signals. Only the create tile depends on the settings; the other three change
  // with the language alone and are always enabled.
  void refresh() {
    const AppLocalizations& t = catalogueOf(scope_);
    const auto folder = settings_.effectiveAlbumsFolderPath();
    // A missing path and an empty one both count as having no folder.
    const bool canCreate = folder.has_value() && !folder->empty();
    createEmpty_->set(t.createEmptyAlbumTitle(),
                      canCreate ? t.createEmptyAlbumSubtitle() : t.createEmptyAlbumUnsupportedSubtitle(), canCreate);
    existing_->set(t.addExistingFolderTitle(), t.addExistingFolderSubtitle(), true);
    importFolder_->set(t.importFolderTitle(), t.importFolderSubtitle(), true);
    importFiles_->set(t.importFilesToAlbumTitle(), t.importFilesToAlbumSubtitle(), true);
  }

  LocaleScope& scope_;
  const SettingsProvider& settings_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 4};
  AddOptionTile* createEmpty_ = nullptr;
  AddOptionTile* existing_ = nullptr;
  AddOptionTile* importFolder_ = nullptr;
  AddOptionTile* importFiles_ = nullptr;
  sigc::connection settingsChanged_;
  sigc::connection localeChanged_;
};

}  // namespace

Task<std::optional<AddLibraryAction>> showAddContentDialog(NavigatorKey key, const SettingsProvider& settings) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  // The lambda below captures by copy, and capturing the reference would copy the provider itself.
  // The pointer keeps the dialog on the live settings, which must exist until it closes.
  const SettingsProvider* source = &settings;
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureAlbumDialogStyles();
    AppRoot& root = navigator->root();
    LocaleScope& scope = root.localeScope();
    int windowHeight = root.get_allocated_height();
    // The real window's height is preferred; the root's allocated height serves when the toplevel
    // is not a Gtk::Window.
    if (auto* window = dynamic_cast<Gtk::Window*>(root.get_toplevel())) windowHeight = window->get_height();
    auto* content = Gtk::manage(new AddContent(scope, DialogCloser{navigator, &route}, *source, windowHeight));
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).addAction(); }, *content);
    dialog->set_name("add-content-dialog");
    return dialog;
  });
  co_return resultAs<AddLibraryAction>(result);
}

}  // namespace lumarex::ui
