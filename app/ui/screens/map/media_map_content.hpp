#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "screen_logic/map/media_map_state.hpp"
#include "ui/features/map/map_view.hpp"
#include "ui/features/place_indexing_banner/place_indexing_banner_slot.hpp"
#include "ui/screens/utility/utility_header_shell.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

struct MediaMapContentServices {
  LocaleScope& scope;
  NavigatorKey key;
  MediaMapPorts ports;
  // Makes the map view, once, when there is something to show on it.
  std::function<std::unique_ptr<MapView>()> makeMap;
  // The tile server's own credit line, if it has one.
  std::optional<std::string> tileCredit;
  // Pushes the page of an opened pin: its title and its photographs.
  std::function<void(std::string title, std::vector<AlbumMediaItem> items)> openPlace;
};

// The library's located photographs as pins on a tiled map, under a header
// with back and refresh; the place indexing banner while positions are
// read. A pin's label names its town or album; opening a pin shows its
// photographs. Built over its own `MediaMapState`, which goes with it.
class MediaMapContent : public Gtk::Overlay {
 public:
  enum class Body { scanning, scanningWithStop, map, empty };

  MediaMapContent(MediaMapContentServices services, std::function<void()> onBack, double horizontalPadding = 20);
  ~MediaMapContent() override;

  Body shownBody() const { return body_; }
  MediaMapState& state() { return *state_; }
  // None until the map is first shown.
  MapView* map() { return map_.get(); }
  bool headerOverContent() const { return overContent_; }

 private:
  void follow();
  void showBanner();
  void showBody();
  void showPins();
  void showProgress();
  void showHeader(bool overContent);
  void open(const std::optional<MediaMapPlace>& place);
  std::unique_ptr<Gtk::Widget> buildScanning(bool withStop);
  std::unique_ptr<Gtk::Widget> buildEmpty();
  const AppLocalizations& texts() const;

  MediaMapContentServices services_;
  std::function<void()> onBack_;
  double horizontalPadding_;
  std::unique_ptr<MediaMapState> state_;
  Body body_ = Body::scanning;
  struct Built {
    Body body = Body::scanning;
    std::string locale;
    bool operator==(const Built&) const = default;
  };
  std::optional<Built> built_;
  bool overContent_ = false;
  bool failureShown_ = false;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  PlaceIndexingBannerSlot bannerSlot_{services_.scope, "map-indexing-banner"};
  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  // The scanning view's "Checked 3 of 9" line, while it shows.
  Gtk::Label* progress_ = nullptr;
  std::unique_ptr<MapView> map_;
  // What the map was last given.
  struct PinsShown {
    std::uint64_t revision = 0;
    std::optional<std::string> selectedId;
    bool operator==(const PinsShown&) const = default;
  };
  std::optional<PinsShown> pinsShown_;
  std::optional<MapLabel> labelShown_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Button* refresh_ = nullptr;
  std::unique_ptr<UtilityHeaderShell> shell_;
  sigc::connection changed_;
  sigc::connection localeChanged_;
  sigc::connection firstFrame_;
  std::vector<sigc::connection> mapSignals_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
