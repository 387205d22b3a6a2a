/*
 * Creates the banner on demand and passes later inputs to the same widget; hiding destroys it, so
 * the next show starts with a new one.
 */
#include "ui/features/place_indexing_banner/place_indexing_banner_slot.hpp"

#include <utility>

namespace lumarex::ui {

PlaceIndexingBannerSlot::PlaceIndexingBannerSlot(LocaleScope& scope, std::string bannerName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), scope_(scope), bannerName_(std::move(bannerName)) {}

PlaceIndexingBannerSlot::~PlaceIndexingBannerSlot() = default;

void PlaceIndexingBannerSlot::showBanner(PlaceIndexingBanner::Inputs inputs) {
  if (banner_) {
    banner_->update(std::move(inputs));
    return;
  }
  banner_ = std::make_unique<PlaceIndexingBanner>(scope_, std::move(inputs));
  banner_->set_name(bannerName_);
  pack_start(*banner_, false, false);
  banner_->show_all();
}

void PlaceIndexingBannerSlot::hideBanner() {
  if (!banner_) return;
  // The unique_ptr owns the banner, so remove() only detaches it and reset() deletes it. Pointers
  // taken from banner() dangle from here on.
  remove(*banner_);
  banner_.reset();
}

}  // namespace lumarex::ui
