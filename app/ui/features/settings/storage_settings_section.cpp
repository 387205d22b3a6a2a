/*
 * Puts together the storage category: the own storage's section when there is one, the albums
 * folder group and the image cache group. A build makes the groups anew from the current settings,
 * while the cache state and the own storage's section are members and carry over. Folder changes
 * run as coroutines started from the buttons. Signals from the settings, the locale, the albums
 * and the cache state schedule the next build.
 */
#include "ui/features/settings/storage_settings_section.hpp"

#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "providers/settings_provider.hpp"
#include "ui/features/settings/own_storage_settings_section.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_option_row.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/features/settings/thumbnail_cache_settings_section.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

// The two cache ports capture the thumbnail cache itself and not this section. services is kept as
// a reference and must outlive the section.
StorageSettingsSection::StorageSettingsSection(SettingsProvider& settings, LocaleScope& scope,
                                               StorageSectionServices& services)
    : SettingsStoreSection(settings, scope),
      services_(services),
      thumbnails_(ThumbnailCacheSectionPorts{
          .readStatus = [&cache = services.thumbnails] { return cache.getStatus(); },
          .clear = [&cache = services.thumbnails] { return cache.clear(); },
      }) {
  set_name("StorageSettingsSection");
  albumsChanged_ = services_.albums.signal_changed().connect([this] { scheduleRebuild(); });
  thumbnailsChanged_ = thumbnails_.signal_changed().connect([this] { scheduleRebuild(); });
  // Has to exist before the first rebuild, which places it at the top.
  if (services_.ownStorage) ownStorage_ = std::make_unique<OwnStorageSettingsSection>(scope, *services_.ownStorage);
  // build is virtual, so the first run belongs here: in the base constructor this override could
  // not be reached yet.
  rebuild();
  // The change handler is already connected, so a change signalled by the status read leads to a
  // rebuild.
  thumbnails_.start();
}

StorageSettingsSection::~StorageSettingsSection() {
  albumsChanged_.disconnect();
  thumbnailsChanged_.disconnect();
}

Gtk::Widget* StorageSettingsSection::build() {
  std::vector<Gtk::Widget*> groups;
  // A widget can have one parent at a time. This one is not managed, since its lifetime belongs to
  // the unique_ptr and not to a stack.
  if (ownStorage_) {
    // Moves from the stack that goes to the new one.
    if (Gtk::Container* parent = ownStorage_->get_parent()) parent->remove(*ownStorage_);
    groups.push_back(ownStorage_.get());
  }
  // This can be null when there is no default folder to offer, so the stack has to accept a null
  // entry.
  groups.push_back(albumsFolderGroup());
  groups.push_back(Gtk::manage(new ThumbnailCacheSettingsSection(settings_, scope_, thumbnails_, [this] {
    thumbnails_.clear([this](ThumbnailCacheClearOutcome outcome) {
      // Looked up when the clear has ended, so the message is in the language of that moment.
      const AppLocalizations& texts = catalogueOf(scope_);
      showMessage(outcome == ThumbnailCacheClearOutcome::cleared ? texts.thumbnailCacheClearedMessage()
                                                                 : texts.storageOperationFailedMessage());
    });
  })));
  return Gtk::manage(new SettingsGroupStack(std::move(groups)));
}

// Shown only where the platform offers a default folder: here, when a
// pictures folder was found.
Gtk::Widget* StorageSettingsSection::albumsFolderGroup() {
  if (!settings_.supportsDefaultAlbumsFolder()) return nullptr;
  const AppLocalizations& texts = catalogueOf(scope_);
  const std::optional<std::string>& chosen = settings_.defaultAlbumsFolderPath();
  const std::optional<std::string>& platform = settings_.platformDefaultAlbumsFolderPath();
  // The user's choice wins, then the platform's folder, then a text that says there is none. With
  // no choice and a platform folder of "/data/Pictures", the row shows "/data/Pictures".
  const std::string folder = chosen ? *chosen : platform ? *platform : texts.defaultAlbumsFolderUnavailable();

  // Plain text the user can select and copy.
  auto* title = makeSettingsLabel(SettingsTextStyle::title, "albums-folder-path");
  title->set_text(folder);
  title->set_selectable(true);
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);

  // The label is a closure that asks the catalogue at each call instead of a fixed string.
  auto* choose = Gtk::manage(new BaseButton(
      scope_, [&scope = scope_] { return catalogueOf(scope).chooseDefaultAlbumsFolderAction(); },
      BaseButtonTone::primary, [this] { chooseFolder(); }, "folder-open-symbolic"));
  choose->set_name("choose-albums-folder");
  // Stays empty while no folder was chosen, as there is then nothing to reset.
  std::function<void()> reset;
  if (chosen) reset = [this] { useSystemFolder(); };
  auto* useDefault = Gtk::manage(new BaseButton(
      scope_, [&scope = scope_] { return catalogueOf(scope).resetDefaultAlbumsFolderAction(); },
      BaseButtonTone::secondary, std::move(reset), "view-refresh-symbolic"));
  useDefault->set_name("reset-albums-folder");
  // Side by side while they fit, else wrapped.
  auto* buttons = Gtk::manage(new Gtk::FlowBox());
  buttons->set_name("albums-folder-actions");
  // The flow box serves for layout alone, so its cells cannot be selected.
  buttons->set_selection_mode(Gtk::SELECTION_NONE);
  buttons->set_column_spacing(12);
  buttons->set_row_spacing(12);
  buttons->set_min_children_per_line(2);
  buttons->set_max_children_per_line(2);
  buttons->set_halign(Gtk::ALIGN_START);
  for (BaseButton* button : {choose, useDefault}) {
    button->set_halign(Gtk::ALIGN_START);
    buttons->add(*button);
    // The button takes the focus, not the cell around it.
    button->get_parent()->set_can_focus(false);
  }
  auto* row = Gtk::manage(new SettingsOptionRow({.titleView = title,
                                                 .description = texts.defaultAlbumsFolderHint(),
                                                 .control = buttons,
                                                 .kind = SettingsControlKind::block}));
  row->set_name("albums-folder-row");
  return Gtk::manage(new SettingsGroup(texts.defaultAlbumsFolderLabel(), {}, {row}));
}

// Gathers what the folder tasks need without capturing this: references to the two providers, the
// lock's pointer, and copies of the picker, the title and the support directory. The providers and
// the lock must outlive a running task. The chooser's title keeps the language of the click.
AlbumsFolderPorts StorageSettingsSection::folderPorts() {
  SettingsProvider& settings = settings_;
  AlbumsProvider& albums = services_.albums;
  AppLockAccess* lock = services_.appLock;
  auto pick = services_.pickFolder;
  const std::string title = catalogueOf(scope_).defaultAlbumsFolderLabel();
  return AlbumsFolderPorts{
      .pickFolder = [pick, title]() -> Task<std::optional<std::string>> {
        // Without a chooser the result is the same as for a cancelled choice. The inner lambda
        // captures nothing, because the lambda object may be gone by the time its coroutine runs.
        if (!pick) return []() -> Task<std::optional<std::string>> { co_return std::nullopt; }();
        return pick(title);
      },
      .whileAway = [lock](std::function<Task<void>()> action) { return whileAwayFromApp(lock, std::move(action)); },
      .supportDirectory = services_.supportDirectory,
      .store = [&settings](std::string path) { return settings.setDefaultAlbumsFolderPath(std::move(path)); },
      .reset = [&settings] { return settings.resetDefaultAlbumsFolderPath(); },
      .reloadAlbums = [&albums] { return albums.load(); },
  };
}

void StorageSettingsSection::chooseFolder() {
  // The section and the ports are passed as parameters, which the coroutine frame keeps. Captures
  // would sit in the temporary lambda and dangle once the coroutine is suspended.
  tasks_.start(
      [](StorageSettingsSection& section, AlbumsFolderPorts ports) -> Task<void> {
        // A refused folder is the one verdict that gets a message; the others end silently here.
        const AlbumsFolderVerdict verdict = co_await chooseAlbumsFolder(std::move(ports));
        if (verdict == AlbumsFolderVerdict::refused)
          section.showMessage(catalogueOf(section.scope_).defaultAlbumsFolderRefusedMessage());
      }(*this, folderPorts()),
      "The albums folder was not changed");
}

void StorageSettingsSection::useSystemFolder() {
  tasks_.start(useSystemAlbumsFolder(folderPorts()), "The albums folder was not reset");
}

void StorageSettingsSection::showMessage(const std::string& text) {
  // Without a messenger the message is dropped.
  if (SnackBarHost* messages = services_.key.messenger()) messages->showInstead(SnackBar{.text = text});
}

}  // namespace lumarex::ui
