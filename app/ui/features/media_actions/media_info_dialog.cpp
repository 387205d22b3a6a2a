/*
 * Shows what is known about one media item in a scrolling dialog. The content first draws rows
 * from the item record, then draws them again when the summary loader brings details read from the
 * file. The full metadata is loaded when the user first opens its section. Clicks, finished loads
 * and language changes all end in rebuild, which replaces the rows from the stored state. The
 * loads run in a task scope owned by the content widget.
 */
#include "ui/features/media_actions/media_info_dialog.hpp"

#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <chrono>
#include <memory>

#include "core/async.hpp"
#include "core/log.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/format/aspect_ratio_format.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "screen_logic/format/duration_format.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/media_actions/media_action_styles.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {
namespace {

constexpr int kSummaryLabelWidth = 112;
constexpr int kSectionLabelWidth = 128;
constexpr int kMaxContentHeight = 520;
// As wide as the dialog frame allows: long paths and values wrap less.
constexpr int kContentWidth = 360;

// A moment is a point in time, so it is turned into local wall-clock time before it is formatted.
std::string dateText(const MediaDateContext& dates, localtime::Moment moment) {
  return formatMediaDateTime(dates, localtime::toLocal(moment));
}

// Made anew at each rebuild, so the current year, the language and the 12 or 24 hour setting are
// those of the moment of drawing. An empty locale counts as English.
MediaDateContext dateContextOf(const LocaleScope& scope) {
  const int year = localtime::toLocal(localtime::fromClock(std::chrono::system_clock::now())).year;
  return mediaDateContextFor(AppLocale::parse(scope.locale().empty() ? "en" : scope.locale()), year,
                             desktopUses24HourClock());
}

// Rows of label and value; values are plain text the user can select.
Gtk::Grid* buildRows(const std::vector<MediaInfoEntry>& entries, int labelWidth, const std::string& name) {
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_name(name);
  grid->set_row_spacing(10);
  grid->set_column_spacing(12);
  int row = 0;
  for (const auto& entry : entries) {
    auto* label = Gtk::manage(new Gtk::Label(entry.label));
    label->set_xalign(0);
    label->set_yalign(0);
    label->set_valign(Gtk::ALIGN_START);
    // Each metadata section has a grid of its own, so a shared minimum width is what lines up
    // their value columns.
    label->set_size_request(labelWidth, -1);
    label->set_line_wrap(true);
    label->set_max_width_chars(14);
    label->get_style_context()->add_class(textRoleClass("bodySmall"));
    label->get_style_context()->add_class("media-info-label");
    auto* value = Gtk::manage(new Gtk::Label(entry.value));
    // The name contains the label as shown, so it differs between languages.
    value->set_name("media-info-value " + entry.label);
    value->set_xalign(0);
    value->set_yalign(0);
    value->set_hexpand(true);
    value->set_line_wrap(true);
    // Breaks inside a word where needed. A long path has no spaces to break at, and the dialog
    // does not scroll sideways.
    value->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    value->set_max_width_chars(30);
    value->set_selectable(true);
    value->get_style_context()->add_class(textRoleClass("bodyMedium"));
    grid->attach(*label, 0, row);
    grid->attach(*value, 1, row);
    ++row;
  }
  grid->show_all();
  return grid;
}

// The dialog's content and its loads; lives as long as the dialog's view.
class MediaInfoContent : public Gtk::Box {
 public:
  // Builds the fixed frame once: a host for the summary, the toggle button and a host for the
  // metadata. Later changes only refill the two hosts.
  MediaInfoContent(LocaleScope& scope, AlbumMediaItem item, MediaInfoDialog::SummaryLoader summary,
                   MediaInfoDialog::SectionsLoader sections)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
        scope_(scope),
        item_(std::move(item)),
        sectionsLoader_(std::move(sections)) {
    set_name("media-info-content");
    pack_start(summaryHost_, false, false);
    toggleIcon_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    toggleLabel_.set_xalign(0);
    toggleRow_.pack_start(toggleIcon_, false, false);
    toggleRow_.pack_start(toggleLabel_, false, false);
    toggle_.add(toggleRow_);
    toggle_.set_name("media-info-all-metadata");
    toggle_.set_halign(Gtk::ALIGN_START);
    toggle_.get_style_context()->add_class(css_class::textButton);
    toggle_.signal_clicked().connect([this] { toggleAllMetadata(); });
    pack_start(toggle_, false, false);
    pack_start(metadataHost_, false, false);
    bindLabel(scope_, toggleLabel_, [this] { return catalogueOf(scope_).mediaInfoAllMetadataAction(); });
    // mem_fun on a widget is tracked by sigc, so the connection ends with this object although the
    // scope lives on. A plain lambda holding `this` would not be disconnected that way.
    scope_.signal_changed().connect(sigc::mem_fun(*this, &MediaInfoContent::rebuild));
    // Draws the rows from the item record at once, so the dialog has content while the summary
    // loads.
    rebuild();
    show_all();
    // Started last, so even a loader that answers at once finds the widgets built.
    tasks_.start(loadSummary(std::move(summary)), "MediaInfoDialog: the summary could not be loaded");
  }

  // Stays at 0 until the metadata is first opened and is 1 from then on, because sectionsStarted_
  // lets one load through.
  int sectionLoads() const { return sectionLoads_; }

 private:
  // The loader is taken by value so that it lives in the coroutine's frame for as long as the load
  // is suspended.
  Task<void> loadSummary(MediaInfoDialog::SummaryLoader loader) {
    try {
      details_ = co_await loader(item_);
    } catch (...) {
      // The rows from the item record stay.
      log::failure("MediaInfoDialog: the summary could not be loaded", std::current_exception());
      co_return;
    }
    rebuild();
  }

  // A failure ends like a file without metadata: sections_ receives an empty list. Left unset, it
  // would keep the spinner turning, as buildMetadata reads an unset value as still loading.
  Task<void> loadSections() {
    std::vector<LocalMediaMetadataSection> found;
    try {
      found = co_await sectionsLoader_(item_);
    } catch (...) {
      log::failure("MediaInfoDialog: the metadata could not be loaded", std::current_exception());
    }
    sections_ = std::move(found);
    rebuild();
  }

  void toggleAllMetadata() {
    metadataShown_ = !metadataShown_;
    // The load belongs to the first opening. The flag is set before the start, so closing and
    // opening again during a slow load starts no second one, and later openings use the stored
    // sections.
    if (metadataShown_ && !sectionsStarted_) {
      sectionsStarted_ = true;
      ++sectionLoads_;
      tasks_.start(loadSections(), "MediaInfoDialog: the metadata could not be loaded");
    }
    rebuild();
  }

  // Draws both hosts from the stored state and holds no state itself, so any caller may run it at
  // any time on the UI thread. The order in which the summary, the sections and a language change
  // arrive therefore does not matter.
  void rebuild() {
    const AppLocalizations& texts = catalogueOf(scope_);
    // get_children returns a list of its own, so removing children while walking it is fine. The
    // rows are managed widgets and go away once the host lets them go.
    for (Gtk::Widget* child : summaryHost_.get_children()) summaryHost_.remove(*child);
    summaryHost_.pack_start(
        *buildRows(MediaInfoDialog::buildSummaryEntries(texts, dateContextOf(scope_), item_, details_),
                   kSummaryLabelWidth, "media-info-summary"),
        false, false);
    toggleIcon_.set_from_icon_name(metadataShown_ ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    for (Gtk::Widget* child : metadataHost_.get_children()) metadataHost_.remove(*child);
    // Sections that arrive while the part is closed are only stored, and are drawn at the next
    // opening.
    if (metadataShown_) metadataHost_.pack_start(*buildMetadata(texts), false, false);
    // New GTK widgets start hidden, and the spinner, the message and the metadata box are not
    // shown by their builder.
    summaryHost_.show_all();
    metadataHost_.show_all();
  }

  // Tells three states apart by sections_: unset is still loading and gives a spinner, an empty
  // list gives the message that there is no metadata, and a filled list gives one titled block per
  // section.
  Gtk::Widget* buildMetadata(const AppLocalizations& texts) {
    if (!sections_) {
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_name("media-info-metadata-loading");
      spinner->set_margin_top(24);
      spinner->set_margin_bottom(24);
      spinner->start();
      return spinner;
    }
    if (sections_->empty()) {
      auto* none = Gtk::manage(new Gtk::Label(texts.mediaInfoNoMetadataMessage()));
      none->set_name("media-info-no-metadata");
      none->set_xalign(0);
      none->set_line_wrap(true);
      none->set_max_width_chars(40);
      none->get_style_context()->add_class(textRoleClass("bodyMedium"));
      return none;
    }
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14));
    box->set_name("media-info-metadata");
    box->get_style_context()->add_class("media-info-metadata");
    box->set_border_width(12);
    for (const auto& section : *sections_) {
      auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
      auto* title = Gtk::manage(new Gtk::Label(MediaInfoDialog::sectionTitle(texts, section.kind)));
      title->set_xalign(0);
      title->get_style_context()->add_class(textRoleClass("titleSmall"));
      title->get_style_context()->add_class("media-info-section-title");
      column->pack_start(*title, false, false);
      std::vector<MediaInfoEntry> entries;
      // Turned into the summary's entry type so that both parts share buildRows.
      for (const auto& [label, value] : section.entries) entries.push_back({label, value});
      column->pack_start(*buildRows(entries, kSectionLabelWidth, "media-info-section"), false, false);
      box->pack_start(*column, false, false);
    }
    return box;
  }

  LocaleScope& scope_;
  AlbumMediaItem item_;
  MediaInfoDialog::SectionsLoader sectionsLoader_;
  std::optional<LocalMediaDetails> details_;
  // Unset until the load has ended; empty when it found nothing or failed.
  std::optional<std::vector<LocalMediaMetadataSection>> sections_;
  bool metadataShown_ = false;
  bool sectionsStarted_ = false;
  int sectionLoads_ = 0;
  Gtk::Box summaryHost_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button toggle_;
  Gtk::Box toggleRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image toggleIcon_;
  Gtk::Label toggleLabel_;
  Gtk::Box metadataHost_{Gtk::ORIENTATION_VERTICAL, 0};
  // Declared last and so destroyed first, while the members that the loads write to still exist.
  TaskScope tasks_;
};

}  // namespace

// Builds the rows in a fixed order and takes each value from the details where they have it, else
// from the item record. Without details, before the load ends or after it failed, that leaves
// name, type, path, modified time, size and perhaps the aspect ratio.
std::vector<MediaInfoEntry> MediaInfoDialog::buildSummaryEntries(const AppLocalizations& texts,
                                                                 const MediaDateContext& dates,
                                                                 const AlbumMediaItem& item,
                                                                 const std::optional<LocalMediaDetails>& details) {
  const LocalMediaDetails* d = details ? &*details : nullptr;
  const bool video = item.type == AlbumMediaType::video;
  std::vector<MediaInfoEntry> rows;
  rows.push_back({texts.mediaInfoNameLabel(), d && !d->fileName.empty() ? d->fileName : item.fileName});
  rows.push_back({texts.mediaInfoTypeLabel(), video ? texts.mediaVideoLabel() : texts.mediaImageLabel()});
  rows.push_back({texts.mediaInfoPathLabel(), d && !d->path.empty() ? d->path : item.path});
  if (!video && d && d->taken) rows.push_back({texts.mediaInfoDateTakenLabel(), dateText(dates, *d->taken)});
  rows.push_back({texts.mediaInfoModifiedLabel(), dateText(dates, d && d->modified ? *d->modified : item.modifiedAt)});
  rows.push_back({texts.mediaInfoSizeLabel(), formatBytes(d ? d->sizeBytes : item.sizeBytes)});
  // Both sides must be present and above zero. A file of 4000 by 3000 gets the row "4000 x 3000"
  // and a ratio worked out from those numbers. With a height of 0 there is no resolution row, and
  // the ratio stored in the item is used if it is above zero.
  const bool sized = d && d->width && d->height && *d->width > 0 && *d->height > 0;
  if (sized) {
    rows.push_back({texts.mediaInfoResolutionLabel(), std::to_string(*d->width) + " x " + std::to_string(*d->height)});
    rows.push_back({texts.mediaInfoAspectRatioLabel(), formatAspectRatio(*d->width, *d->height)});
  } else if (item.aspectRatio > 0) {
    rows.push_back({texts.mediaInfoAspectRatioLabel(), formatRatioValue(item.aspectRatio)});
  }
  if (d && d->duration) rows.push_back({texts.mediaInfoDurationLabel(), formatInfoDuration(*d->duration)});
  if (d) {
    // A value the file does not have gets no row, rather than a label with nothing beside it.
    auto add = [&rows](std::string label, const std::optional<std::string>& value) {
      if (value) rows.push_back({std::move(label), *value});
    };
    add(texts.mediaInfoCameraLabel(), d->camera);
    add(texts.mediaInfoFocalLengthLabel(), d->focalLength);
    add(texts.mediaInfoShutterSpeedLabel(), d->exposure);
    add(texts.mediaInfoVideoCodecLabel(), d->videoCodec);
    add(texts.mediaInfoAudioCodecLabel(), d->audioCodec);
    add(texts.mediaInfoFrameRateLabel(), d->frameRate);
    add(texts.mediaInfoBitrateLabel(), d->bitrate);
  }
  return rows;
}

std::string MediaInfoDialog::sectionTitle(const AppLocalizations& texts, LocalMediaMetadataSectionKind kind) {
  switch (kind) {
    case LocalMediaMetadataSectionKind::exif:
      return texts.mediaInfoExifSectionTitle();
    case LocalMediaMetadataSectionKind::iptc:
      return texts.mediaInfoIptcSectionTitle();
    case LocalMediaMetadataSectionKind::videoStream:
      return texts.mediaInfoVideoMetadataSectionTitle();
    case LocalMediaMetadataSectionKind::audioStream:
      return texts.mediaInfoAudioMetadataSectionTitle();
  }
  // Reached only by a value outside the cases above; the section then has an empty title.
  return {};
}

// Returns when the dialog has closed, or at once when no navigator is mounted.
Task<void> MediaInfoDialog::show(NavigatorKey key, AlbumMediaItem item, SummaryLoader summary,
                                 SectionsLoader sections) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  co_await showDialog(key, [=](Route&) -> std::unique_ptr<Gtk::Widget> {
    ensureMediaActionStyles();
    LocaleScope& scope = navigator->root().localeScope();
    auto* content = Gtk::manage(new MediaInfoContent(scope, item, summary, sections));
    auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
    // With sideways scrolling off, the content has to wrap within the width given below.
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    // The dialog is as tall as its content up to kMaxContentHeight: 300 pixels of rows take 300,
    // while 900 are cut to 520 and scroll.
    scroll->set_propagate_natural_height(true);
    scroll->set_max_content_height(kMaxContentHeight);
    scroll->add(*content);
    scroll->set_size_request(kContentWidth, -1);
    auto dialog = std::make_unique<BaseDialog>(
        key, scope, [&scope] { return catalogueOf(scope).mediaInfoTitle(); }, *scroll);
    dialog->set_name("media-info-dialog");
    return dialog;
  });
}

}  // namespace lumarex::ui
