#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "ui/features/place_indexing_banner/place_indexing_banner.hpp"

namespace lumarex::ui {

// Where a screen keeps its place indexing banner: empty while no places are
// read; while they are, the banner, built the first time and then fed.
class PlaceIndexingBannerSlot : public Gtk::Box {
 public:
  // The banner takes `bannerName` as its widget name.
  PlaceIndexingBannerSlot(LocaleScope& scope, std::string bannerName);
  ~PlaceIndexingBannerSlot() override;

  // Shows the banner with these inputs, building it if it is not there.
  void showBanner(PlaceIndexingBanner::Inputs inputs);
  // Takes the banner away, if it shows.
  void hideBanner();
  // None while hidden.
  PlaceIndexingBanner* banner() { return banner_.get(); }

 private:
  LocaleScope& scope_;
  std::string bannerName_;
  std::unique_ptr<PlaceIndexingBanner> banner_;
};

}  // namespace lumarex::ui
