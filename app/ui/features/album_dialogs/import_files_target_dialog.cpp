/*
 * Asks which album the imported files go into and answers an ImportFilesTargetSelection.
 * showImportFilesTargetDialog() builds the content inside a dialog route and waits for the route's
 * result. The content keeps the choice and the error flag, and each change of them ends in
 * refresh(), which writes both back to the widgets. A submitted selection has either an album id
 * or a new title set, not both; Cancel closes with an empty result.
 */
#include "ui/features/album_dialogs/import_files_target_dialog.hpp"

#include <gtkmm/box.h>

#include <algorithm>

#include "core/trim_white_space.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/album_dialogs/album_dialog_parts.hpp"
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

// The dropdown's values: 0 is "Create new album", n the n-th writable
// album. Indexes rather than ids, so that no album id can pass for the
// choice to create one.
constexpr int kCreateNew = 0;

// selected_ is an index into targets_ shifted by one, so targets_ must stay as the constructor
// left it for as long as the dropdown offers it.
class ImportTargetContent : public Gtk::Box {
 public:
  // The list is filtered and sorted before the first choice is made from it: with a writable album
  // the dropdown starts on 1, the first title; with none it starts on creating one.
  ImportTargetContent(LocaleScope& scope, DialogCloser close, std::vector<Album> albums)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        scope_(scope),
        close_(close),
        targets_(importTargetAlbums(albums)),
        selected_(targets_.empty() ? kCreateNew : 1) {
    set_size_request(300, -1);
    auto* pick = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    auto* caption = makeDialogLabel("import-target-caption", {css_class::muted, textRoleClass("labelSmall").c_str()});
    bindLabel(scope_, *caption, [this] { return texts().targetAlbumLabel(); });
    pick->pack_start(*caption, false, false);
    // Starts without items; refresh() at the end of the constructor fills them.
    dropdown_ = Gtk::manage(new BaseDropdown<int>(
        {}, selected_, [this](const int& value) { choose(value); }, texts().targetAlbumLabel()));
    dropdown_->set_name("import-target-album");
    pick->pack_start(*dropdown_, false, false);
    pack_start(*pick, false, false);

    // Keeps the show_all() below from revealing the column, so that refresh() alone decides
    // whether it shows.
    nameColumn_.set_no_show_all(true);
    auto* field = Gtk::manage(new AppTextField(name_, scope_, [this] { return texts().newAlbumNameLabel(); }));
    field->entry().set_name("import-target-name");
    // The outer show_all() stops at the column, so the field has to be shown here or it would stay
    // hidden when the column appears.
    field->show_all();
    nameColumn_.pack_start(*field, false, false);
    error_ = makeDialogLabel("import-target-error", {component_class::errorText, textRoleClass("bodySmall").c_str()});
    error_->set_no_show_all(true);
    nameColumn_.pack_start(*error_, false, false);
    pack_start(nameColumn_, false, false);

    cancel_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().cancelButton(); }, BaseButtonTone::ghost, [this] { close_({}); }));
    cancel_->set_name("import-target-cancel");
    select_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().selectFilesAction(); }, BaseButtonTone::primary, [this] { submit(); }));
    select_->set_name("import-target-select");
    // Only the dropdown items and the error text need this; the caption is bound to the locale by
    // itself.
    localeChanged_ = scope_.signal_changed().connect([this] { refresh(); });
    refresh();
    show_all();
  }
  // The callback captures this, so it must not outlive the content.
  ~ImportTargetContent() override { localeChanged_.disconnect(); }

  // The buttons are not packed here; the dialog receives them through this list.
  std::vector<Gtk::Widget*> actions() { return {cancel_, select_}; }

 private:
  const AppLocalizations& texts() const { return catalogueOf(scope_); }

  void choose(int value) {
    selected_ = value;
    showingError_ = false;
    refresh();
  }

  void submit() {
    if (selected_ == kCreateNew) {
      // "  Trip " becomes "Trip"; a name of spaces alone becomes empty and shows the error instead
      // of closing.
      const std::string name(trimWhiteSpace(name_->get_text().raw()));
      if (name.empty()) {
        showingError_ = true;
        refresh();
        return;
      }
      close_(RouteResult(ImportFilesTargetSelection{.albumId = std::nullopt, .newAlbumTitle = name}));
      return;
    }
    // Undoes the shift of the dropdown values: 1 is targets_[0]. The zero case has returned above,
    // so the index cannot go below 0.
    const Album& album = targets_[static_cast<std::size_t>(selected_ - 1)];
    close_(RouteResult(ImportFilesTargetSelection{.albumId = album.id, .newAlbumTitle = std::nullopt}));
  }

  // Texts are looked up anew on each call, which is how the items and a visible error follow a
  // change of language.
  void refresh() {
    // With two writable albums the values are 0, 1 and 2, in the order of targets_.
    std::vector<BaseDropdownItem<int>> items{{kCreateNew, texts().createNewAlbumOption(), {}}};
    // Album titles are the user's text: the dropdown shows them as plain text.
    for (std::size_t i = 0; i < targets_.size(); ++i) items.push_back({static_cast<int>(i) + 1, targets_[i].title, {}});
    // The items go in before the value, so that the value set next is one of them.
    dropdown_->setItems(std::move(items));
    dropdown_->setValue(selected_);
    nameColumn_.set_visible(selected_ == kCreateNew);
    error_->set_text(showingError_ ? texts().newAlbumNameRequiredMessage() : std::string());
    error_->set_visible(showingError_);
  }

  LocaleScope& scope_;
  DialogCloser close_;
  // Must stay declared before selected_, whose first value is read from it.
  std::vector<Album> targets_;
  int selected_;
  bool showingError_ = false;
  BaseDropdown<int>* dropdown_ = nullptr;
  Gtk::Box nameColumn_{Gtk::ORIENTATION_VERTICAL, 4};
  // The field edits this buffer and submit() reads it; hiding the column does not clear it, so a
  // typed name is still there after a detour to an existing album.
  Glib::RefPtr<Gtk::EntryBuffer> name_ = Gtk::EntryBuffer::create();
  Gtk::Label* error_ = nullptr;
  sigc::connection localeChanged_;
  BaseButton* cancel_ = nullptr;
  BaseButton* select_ = nullptr;
};

}  // namespace

std::vector<Album> importTargetAlbums(const std::vector<Album>& albums) {
  std::vector<Album> out;
  std::copy_if(albums.begin(), albums.end(), std::back_inserter(out),
               [](const Album& album) { return !album.shared || album.canEditMedia; });
  // Stable, so titles that differ only in case keep the order they came in: "beach", "Alps",
  // "BEACH" gives "Alps", "beach", "BEACH".
  std::stable_sort(out.begin(), out.end(), [](const Album& a, const Album& b) {
    return Glib::ustring(a.title).lowercase() < Glib::ustring(b.title).lowercase();
  });
  return out;
}

Task<std::optional<ImportFilesTargetSelection>> showImportFilesTargetDialog(NavigatorKey key,
                                                                            std::vector<Album> albums) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return std::nullopt;
  // Captures by value, so the builder has its own copy of the albums.
  const RouteResult result = co_await showDialog(key, [=](Route& route) -> std::unique_ptr<Gtk::Widget> {
    ensureAlbumDialogStyles();
    LocaleScope& scope = navigator->root().localeScope();
    auto* content = Gtk::manage(new ImportTargetContent(scope, DialogCloser{navigator, &route}, albums));
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).importFilesTargetTitle(); }, *content, content->actions());
    dialog->set_name("import-target-dialog");
    return dialog;
  });
  co_return resultAs<ImportFilesTargetSelection>(result);
}

}  // namespace lumarex::ui
