/*
 * Lays out one group of copies as a heading and a sideways scrolling strip of tiles. The
 * constructor does all of this once: it works out the bytes to show, decides which items are kept
 * and calls `buildTile` for each. While the tiles are built, `tickBoxes_` collects the boxes of
 * the copies that are not kept, and `tickBoxFor` searches that list. The config is held as a
 * member because the tick handlers read `enabled` and `onToggle` from it when they run, long after
 * construction.
 */
#include "ui/screens/cleanup/similar_media_group_card.hpp"

#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cmath>

#include "screen_logic/format/byte_size_format.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/local_file_image.hpp"

namespace lumarex::ui {

namespace {

constexpr int kTileWidth = 96;
constexpr int kThumbnailHeight = 68;
// Larger than the 96 by 68 px that the tile gives the picture.
constexpr int kThumbnailSide = 192;
constexpr int kTileGap = 8;
constexpr int kPlayIcon = 20;
constexpr int kTickBacking = 32;
// Used when the style reports no font size; the same 11 px as the tile label rule in the sheet
// below.
constexpr double kDefaultSmallLabelSize = 11;

constexpr const char* kSheet = R"css(
.lumarex-group-card { background-color: @lumarex_surface_highest; border-radius: 4px; padding: 12px; }
.lumarex-group-card-title { font-weight: 700; font-size: 14px; }
.lumarex-group-card-bytes { color: @lumarex_muted; font-size: 12px; }
.lumarex-group-card-tile-label { font-size: 11px; }
.lumarex-group-card-keeper { color: @lumarex_primary; font-weight: 700; }
.lumarex-group-card-file { color: @lumarex_muted; }
.lumarex-group-card-thumbnail { border-radius: 4px; }
.lumarex-group-card-tick { background-color: alpha(@lumarex_surface, 0.75); border-radius: 4px; }
.lumarex-group-card-play { color: white; -gtk-icon-shadow: 0 1px 3px alpha(black, 0.6); }
)css";

// The flag takes the result of adding the sheet, so after a failed try the next card tries again,
// and after a success the sheet is not added twice.
void ensureCardStyles() {
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

// The small label size of the theme after the user's text scaling, in
// pixels: a size in points grows with the screen's resolution.
double smallLabelSize(Gtk::Widget& probe) {
  const auto font = probe.get_style_context()->get_font();
  if (font.get_size() <= 0) return kDefaultSmallLabelSize;
  const double size = static_cast<double>(font.get_size()) / PANGO_SCALE;
  // An absolute size is already in device units, so scaling it by the resolution would enlarge it
  // twice.
  if (font.get_size_is_absolute()) return size;
  const auto screen = probe.get_screen();
  // The screen reports a negative resolution when none is set; 96 dpi then stands in.
  const double dpi = screen && screen->get_resolution() > 0 ? screen->get_resolution() : 96.0;
  // A point is 1/72 inch: 11 points at 96 dpi give 11 * 96 / 72, about 14.7 px.
  return size * dpi / 72.0;
}

// One line of text under a tile. `style` is an extra class and may be null.
Gtk::Label* tileLabel(const std::string& name, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  // With ellipsizing on, one character is all the width the label asks for by itself, so the 96 px
  // request below decides and a long file name cannot widen the tile.
  label->set_max_width_chars(1);
  label->set_size_request(kTileWidth, -1);
  label->get_style_context()->add_class("lumarex-group-card-tile-label");
  if (style) label->get_style_context()->add_class(style);
  return label;
}

}  // namespace

SimilarMediaGroupCard::SimilarMediaGroupCard(LocaleScope& scope, LocalImageViewServices images,
                                             SimilarMediaGroupCardConfig config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), scope_(scope), images_(std::move(images)), config_(std::move(config)) {
  ensureCardStyles();
  set_name("group-card");
  get_style_context()->add_class("lumarex-group-card");
  set_margin_bottom(12);
  const auto& items = config_.group.items;

  // Starts from the group's reclaimable bytes and takes off each further copy that is kept. The
  // loop begins at 1 because the first item is the group's keeper. With 30 MB reclaimable and a
  // second kept copy of 10 MB, the heading shows 20 MB.
  shownBytes_ = config_.group.reclaimableBytes;
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (config_.keeperIds.contains(items[i].id)) shownBytes_ -= items[i].sizeBytes;
  }
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* copies = Gtk::make_managed<Gtk::Label>();
  copies->set_name("group-card-copies");
  copies->set_xalign(0);
  copies->set_ellipsize(Pango::ELLIPSIZE_END);
  copies->set_single_line_mode(true);
  copies->get_style_context()->add_class("lumarex-group-card-title");
  // Counts the kept copies too. The label's callback takes the number by value, since this local
  // is gone when the constructor returns.
  const auto count = static_cast<std::int64_t>(items.size());
  bindLabel(scope_, *copies, [&scope, count] { return catalogueOf(scope).duplicatesCopies(count); });
  auto* bytes = Gtk::make_managed<Gtk::Label>();
  bytes->set_name("group-card-bytes");
  bytes->set_text(formatByteSize(shownBytes_));
  bytes->get_style_context()->add_class("lumarex-group-card-bytes");
  heading->pack_start(*copies, true, true);
  heading->pack_end(*bytes, false, false);
  pack_start(*heading, false, false);

  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTileGap);
  strip->set_name("group-card-strip");
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first item is kept even when `keeperIds` is empty or does not name it, so it never gets
    // a tick box.
    const bool kept = i == 0 || config_.keeperIds.contains(items[i].id);
    strip->pack_start(*buildTile(items[i], kept), false, false);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_name("group-card-scroller");
  // Scrolls sideways only; without a vertical scrollbar the strip has to fit the height requested
  // below.
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->add(*strip);
  // Room for the thumbnail, 4 px and three lines of small labels.
  Gtk::Label probe;
  // The probe needs the tile label's class, or the font measured would not be the one the tiles
  // use.
  probe.get_style_context()->add_class("lumarex-group-card-tile-label");
  // 72 is the 68 px thumbnail plus the 4 px gap, and 3.9 is three lines at 1.3 times the label
  // size. At 11 px this is 42.9 rounded up to 43, plus 72, so 115; the scroller then asks for 123.
  stripHeight_ = static_cast<int>(std::ceil(3.9 * smallLabelSize(probe))) + 72;
  scroller->set_size_request(-1, stripHeight_ + 8);
  pack_start(*scroller, false, false);
}

// Gives null for an unknown id as well as for a kept item. The box belongs to its tile, so the
// pointer is good only as long as the card's widgets.
Gtk::CheckButton* SimilarMediaGroupCard::tickBoxFor(const std::string& itemId) {
  for (auto& [id, box] : tickBoxes_) {
    if (id == itemId) return box;
  }
  return nullptr;
}

// Stacks the picture with its overlays, then the keeper's line if kept, the album if there is one,
// and the file name. The tile is managed, so the container it is packed into owns it.
Gtk::Widget* SimilarMediaGroupCard::buildTile(const AlbumMediaItem& item, bool kept) {
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  tile->set_name("group-card-tile:" + item.id);
  tile->set_size_request(kTileWidth, -1);

  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  // Read from the card's style once, while the tile is built; the given colours are the fallbacks.
  const PlaceholderColors colors{.primary = themeColor(*this, "lumarex_primary", Color(0xFF3F51B5)),
                                 .surface = themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF)),
                                 .surfaceContainerHighest = themeColor(*this, "lumarex_surface_highest")};
  auto* picture = Gtk::make_managed<LocalFileImage>(
      images_, item.path, LocalFileImage::Options{.thumbnailSide = kThumbnailSide, .colors = colors});
  picture->set_name("group-card-picture");
  picture->set_size_request(kTileWidth, kThumbnailHeight);
  picture->get_style_context()->add_class("lumarex-group-card-thumbnail");
  // A missing callback and an empty title have the same effect: no album line, and the spoken name
  // is the file name alone.
  const std::string album = config_.albumTitleFor ? config_.albumTitleFor(item) : std::string();
  // The tile speaks as its file and album.
  const std::string spoken = album.empty() ? item.fileName : item.fileName + ", " + album;
  picture->get_accessible()->set_name(spoken);
  overlay->add(*picture);

  // The play mark sits in the bottom end corner, opposite the tick box at the top start, so the
  // two do not cover each other.
  if (item.type == AlbumMediaType::video) {
    auto* play = Gtk::make_managed<Gtk::Image>();
    play->set_name("group-card-play");
    play->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON);
    play->set_pixel_size(kPlayIcon);
    play->set_halign(Gtk::ALIGN_END);
    play->set_valign(Gtk::ALIGN_END);
    play->set_margin_end(4);
    play->set_margin_bottom(4);
    play->get_style_context()->add_class("lumarex-group-card-play");
    bindAccessibleName(scope_, *play, [this] { return catalogueOf(scope_).mediaVideoLabel(); });
    overlay->add_overlay(*play);
  }
  if (!kept) {
    auto* backing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    backing->set_size_request(kTickBacking, kTickBacking);
    backing->set_halign(Gtk::ALIGN_START);
    backing->set_valign(Gtk::ALIGN_START);
    backing->get_style_context()->add_class("lumarex-group-card-tick");
    auto* tick = Gtk::make_managed<Gtk::CheckButton>();
    tick->set_name("group-card-tick");
    tick->set_halign(Gtk::ALIGN_CENTER);
    tick->set_valign(Gtk::ALIGN_CENTER);
    // Set before the toggle handler is connected, so building a tile that is already ticked does
    // not report a tick to the screen.
    tick->set_active(std::find(config_.selectedIds.begin(), config_.selectedIds.end(), item.id) !=
                     config_.selectedIds.end());
    // Shows its state, reacts only while enabled.
    tick->set_sensitive(config_.enabled);
    const std::string fileName = item.fileName;
    bindAccessibleName(scope_, *tick,
                       [this, fileName] { return catalogueOf(scope_).duplicatesRemoveFileLabel(fileName); });
    // The item is copied into the handler, which runs after the caller's reference may have gone.
    // `enabled` is tested here too, because an insensitive box still emits the signal when code
    // changes its state.
    tick->signal_toggled().connect([this, tick, item] {
      if (config_.enabled && config_.onToggle) config_.onToggle(item, tick->get_active());
    });
    backing->pack_start(*tick, true, true);
    overlay->add_overlay(*backing);
    tickBoxes_.emplace_back(item.id, tick);
  }
  tile->pack_start(*overlay, false, false);

  if (kept) {
    auto* keeper = tileLabel("group-card-keeper", "lumarex-group-card-keeper");
    // The tile is narrow: the keeper's line may take two lines before it
    // is cut short.
    keeper->set_single_line_mode(false);
    keeper->set_line_wrap(true);
    keeper->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The line limit works only with wrapping and ellipsizing both on; `tileLabel` has already set
    // the ellipsizing.
    keeper->set_lines(2);
    bindLabel(scope_, *keeper, [this] { return catalogueOf(scope_).duplicatesKeeperLabel(); });
    tile->pack_start(*keeper, false, false);
  }
  if (!album.empty()) {
    auto* albumLabel = tileLabel("group-card-album", nullptr);
    albumLabel->set_text(album);
    tile->pack_start(*albumLabel, false, false);
  }
  auto* file = tileLabel("group-card-file", "lumarex-group-card-file");
  file->set_text(item.fileName);
  tile->pack_start(*file, false, false);
  return tile;
}

}  // namespace lumarex::ui
