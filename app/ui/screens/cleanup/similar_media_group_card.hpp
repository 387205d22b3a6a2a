#pragma once

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "services/intelligence/similar_media_finder.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {

struct SimilarMediaGroupCardConfig {
  // Keeper first.
  SimilarMediaGroup group;
  std::vector<std::string> selectedIds;
  // Off while a deletion runs: the boxes show their state and do not react.
  bool enabled = true;
  std::function<void(const AlbumMediaItem& item, bool ticked)> onToggle;
  // Shown as kept wherever they appear, besides the group's first item.
  std::set<std::string> keeperIds;
  // The album under each tile; none shows no album line.
  std::function<std::string(const AlbumMediaItem&)> albumTitleFor;
};

// One group of copies as a card: how many copies and what removing all but
// the kept ones frees, then a strip of tiles, the kept copies labelled and
// every other one with a tick box. It keeps no selection of its own: every
// tick goes to `onToggle`, and the screen builds the card again.
class SimilarMediaGroupCard : public Gtk::Box {
 public:
  SimilarMediaGroupCard(LocaleScope& scope, LocalImageViewServices images, SimilarMediaGroupCardConfig config);

  // The bytes the heading shows.
  std::int64_t shownBytes() const { return shownBytes_; }
  // The tick box of an item; null for a kept one.
  Gtk::CheckButton* tickBoxFor(const std::string& itemId);
  // The strip's height for the current text size.
  int stripHeight() const { return stripHeight_; }

 private:
  Gtk::Widget* buildTile(const AlbumMediaItem& item, bool kept);

  LocaleScope& scope_;
  LocalImageViewServices images_;
  SimilarMediaGroupCardConfig config_;
  std::int64_t shownBytes_ = 0;
  int stripHeight_ = 0;
  std::vector<std::pair<std::string, Gtk::CheckButton*>> tickBoxes_;
};

}  // namespace lumarex::ui
