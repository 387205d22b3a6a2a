#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/clock.hpp"
#include "core/local_time.hpp"
#include "models/intelligence/home_location.hpp"
#include "models/intelligence/on_this_day_settings.hpp"
#include "providers/settings/setting_codecs.hpp"
#include "providers/settings/settings_section.hpp"

namespace lumarex::settings {

// On this day, the trips offer and the map's tile server.
struct IntelligenceValues {
  std::optional<localtime::Moment> occasionsOfferLastShownAt;
  std::vector<std::string> knownTripIds;
  std::optional<HomeLocation> occasionsHomeOverride;
  OnThisDayFrequency onThisDayFrequency{};
  OnThisDaySlideshowSize onThisDaySlideshowSize{};
  std::optional<localtime::Moment> onThisDayLastShownAt;
  // The map's tile address with {z}, {x} and {y}, checked where it is used;
  // none: the address the build was configured with.
  std::optional<std::string> mapTileTemplate;
  // A line of credit that server asks for, shown after the map's attribution.
  std::optional<std::string> mapTileCredit;

  bool operator==(const IntelligenceValues&) const = default;
};

class IntelligenceSection : public SettingsSection {
 public:
  static constexpr auto kOccasionsOfferLastShownAt =
      setting("settings.occasions.offer_last_shown_at", &IntelligenceValues::occasionsOfferLastShownAt, LocalDate{});
  static constexpr auto kTripsOfferKnownIds =
      setting("settings.trips_offer_known_ids", &IntelligenceValues::knownTripIds, TextSet{});
  static constexpr auto kOccasionsHomeOverride =
      setting("settings.occasions_home_override", &IntelligenceValues::occasionsHomeOverride, HomeLocationJson{});
  static constexpr auto kOnThisDayFrequency =
      setting("settings.on_this_day.frequency", &IntelligenceValues::onThisDayFrequency,
              EnumByOwnName<OnThisDayFrequency>{onThisDayFrequencyName, onThisDayFrequencyFromName});
  static constexpr auto kOnThisDaySlideshowSize =
      setting("settings.on_this_day.slideshow_size", &IntelligenceValues::onThisDaySlideshowSize,
              EnumByCount<OnThisDaySlideshowSize>{onThisDaySlideshowCount, onThisDaySlideshowSizeFromCount});
  static constexpr auto kOnThisDayLastShownAt =
      setting("settings.on_this_day.last_shown_at", &IntelligenceValues::onThisDayLastShownAt, LocalDate{});
  static constexpr auto kMapTileTemplate =
      setting("settings.map_tile_template", &IntelligenceValues::mapTileTemplate, TrimmedText{});
  static constexpr auto kMapTileCredit =
      setting("settings.map_tile_credit", &IntelligenceValues::mapTileCredit, TrimmedText{});

  // In the order the load reads them.
  static constexpr std::tuple kTable{kOccasionsOfferLastShownAt, kTripsOfferKnownIds,     kOccasionsHomeOverride,
                                     kOnThisDayFrequency,        kOnThisDaySlideshowSize, kOnThisDayLastShownAt,
                                     kMapTileTemplate,           kMapTileCredit};

  // `clock` is not null.
  IntelligenceSection(SettingsLink& link, std::shared_ptr<const Clock> clock);

  const IntelligenceValues& values() const { return values_; }
  void load(const std::shared_ptr<PreferencesStore>& store);

  Task<void> setOnThisDayFrequency(OnThisDayFrequency frequency);
  Task<void> setOnThisDaySlideshowSize(OnThisDaySlideshowSize size);
  bool onThisDayDueNow() const;
  bool tripsOfferDueNow() const;
  Task<void> markOnThisDayShown();
  Task<void> markTripsOfferShown();
  // Adds the ids; writes only when the set grew; does not notify.
  Task<void> rememberTrips(std::vector<std::string> ids);
  Task<void> forgetTrips();
  // Notifies first, then writes.
  Task<void> setOccasionsHomeOverride(std::optional<HomeLocation> home);

 private:
  localtime::Moment now() const;

  std::shared_ptr<const Clock> clock_;
  IntelligenceValues values_;
};

}  // namespace lumarex::settings
