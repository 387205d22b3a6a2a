/*
 * Builds a row for choosing an album and, when there is an import source, a second group with its
 * status. Both sources may be null: the constructor connects only to those given, and build()
 * leaves out or empties what depends on a missing one. A change in either source schedules a
 * rebuild, which reads albums, stored id and status afresh, so no widget is updated in place.
 */
#include "ui/features/settings/camera_settings_section.hpp"

#include <gtkmm/label.h>

#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/camera_import_prompt_source.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/settings/camera_settings_choices.hpp"
#include "ui/features/settings/settings_callout.hpp"
#include "ui/features/settings/settings_group.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

CameraSettingsSection::CameraSettingsSection(SettingsProvider& settings, LocaleScope& scope, AlbumsProvider* albums,
                                             CameraImportPromptSource* cameraImport)
    : SettingsStoreSection(settings, scope), albums_(albums), cameraImport_(cameraImport) {
  set_name("CameraSettingsSection");
  // These lambdas capture this, which sigc cannot track as it does a mem_fun slot. The connections
  // are kept so that the destructor can cut them.
  if (albums_ != nullptr) albumsChanged_ = albums_->signal_changed().connect([this] { scheduleRebuild(); });
  if (cameraImport_ != nullptr) importChanged_ = cameraImport_->signal_changed().connect([this] { scheduleRebuild(); });
  rebuild();
}

CameraSettingsSection::~CameraSettingsSection() {
  // Without this, a source that outlives the section would call into a destroyed object.
  // Disconnecting a connection that was never made does nothing.
  albumsChanged_.disconnect();
  importChanged_.disconnect();
}

Gtk::Widget* CameraSettingsSection::build() {
  const AppLocalizations& texts = catalogueOf(scope_);
  SettingsProvider& settings = settings_;
  const std::optional<std::string> stored = settings.cameraAlbumId();
  // Without an albums source the row is built from an empty list, so the stored id is still passed
  // on.
  const CameraAlbumRow choices =
      cameraAlbumRow(texts, albums_ != nullptr ? albums_->albums() : std::vector<Album>{}, stored);

  std::vector<BaseDropdownItem<std::string>> options;
  for (const auto& choice : choices.options) options.push_back({choice.value, choice.label, {}});
  auto* album = Gtk::manage(new SettingsDropdownRow<std::string>(
      {.title = texts.cameraAlbumLabel(),
       .description = texts.cameraAlbumHint(),
       .options = std::move(options),
       .value = choices.value,
       .onChanged =
           [&settings, stored](const std::string& chosen) {
             // The dropdown works with plain strings and the store with an optional id, so the
             // choice is converted before the two are compared. Two empty ids count as equal, and
             // an unchanged choice starts no write.
             const std::optional<std::string> id = cameraAlbumIdForChoice(chosen);
             if (id == stored) return;
             // The store's write ends even when the section has gone.
             spawn(settings.setCameraAlbumId(id), "The camera album was not saved");
           },
       // A stored album that is gone or became read-only.
       .unlistedLabel = choices.unlistedLabel},
      choices.unlistedLabel));
  album->dropdown().set_name("camera-album");

  // The album group comes first and is there in every case; the import group follows only with a
  // source.
  std::vector<Gtk::Widget*> groups{Gtk::manage(new SettingsGroup({}, {}, {album}))};
  if (cameraImport_ != nullptr) {
    groups.push_back(Gtk::manage(
        new SettingsGroup(texts.cameraAcquisitionSectionTitle(), texts.cameraAcquisitionHint(), {importStatus()})));
  }
  return Gtk::manage(new SettingsGroupStack(std::move(groups)));
}

// The callout of the import's state. This platform has no camera library
// to watch, so there is no scan to summarise and no button to offer.
Gtk::Widget* CameraSettingsSection::importStatus() {
  const AppLocalizations& texts = catalogueOf(scope_);
  auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  auto* label = Gtk::manage(new Gtk::Label(texts.cameraAcquisitionStatusLabel()));
  applySettingsText(*label, SettingsTextStyle::description);
  label->set_xalign(0.0f);
  label->set_line_wrap(true);
  inner->pack_start(*label, false, false);
  // Reads cameraImport_ without a null test, so importStatus() may be called only after the check
  // in build(). The text is fixed at build time and changes through the rebuild that the source's
  // signal schedules.
  auto* status = Gtk::manage(new Gtk::Label(
      cameraAcquisitionStatusText(texts, cameraImport_->permissionChecked(), cameraImport_->permissionStatus())));
  status->set_name("camera-import-status");
  applySettingsText(*status, SettingsTextStyle::title);
  status->set_xalign(0.0f);
  status->set_line_wrap(true);
  status->set_margin_top(4);
  inner->pack_start(*status, false, false);
  auto* callout = Gtk::manage(new SettingsCallout(*inner, SettingsCalloutTone::neutral));
  // The callout fills a row of kind block, with no title or description of its own, because the
  // group's heading already names the subject.
  return Gtk::manage(
      new SettingsOptionRow(SettingsOptionRowParams{.control = callout, .kind = SettingsControlKind::block}));
}

}  // namespace lumarex::ui
