/*
 * Keeps the on-this-day, trips offer and map tile settings in one record, filled with the codecs'
 * defaults at construction and overwritten by load. Each due check weighs a last-shown date from
 * that record against the clock, and the matching mark method moves the date on.
 */
#include "providers/settings/intelligence_section.hpp"

#include <algorithm>
#include <utility>

namespace lumarex::settings {

IntelligenceSection::IntelligenceSection(SettingsLink& link, std::shared_ptr<const Clock> clock)
    : SettingsSection(link), clock_(std::move(clock)), values_(defaultsOf<IntelligenceValues>(kTable)) {}

void IntelligenceSection::load(const std::shared_ptr<PreferencesStore>& store) {
  loadSettings(store, "", values_, kTable);
}

localtime::Moment IntelligenceSection::now() const {
  return localtime::fromClock(clock_->now());
}

Task<void> IntelligenceSection::setOnThisDayFrequency(OnThisDayFrequency frequency) {
  return change(values_, kOnThisDayFrequency, frequency);
}

Task<void> IntelligenceSection::setOnThisDaySlideshowSize(OnThisDaySlideshowSize size) {
  return change(values_, kOnThisDaySlideshowSize, size);
}

bool IntelligenceSection::onThisDayDueNow() const {
  return onThisDayDue(values_.onThisDayFrequency, values_.onThisDayLastShownAt, now());
}

// The offer shares the on-this-day frequency but has its own last-shown date, so showing one does
// not put off the other.
bool IntelligenceSection::tripsOfferDueNow() const {
  return onThisDayDue(values_.onThisDayFrequency, values_.occasionsOfferLastShownAt, now());
}

Task<void> IntelligenceSection::markOnThisDayShown() {
  values_.onThisDayLastShownAt = now();
  co_await storeAndNotify(values_, kOnThisDayLastShownAt);
}

Task<void> IntelligenceSection::markTripsOfferShown() {
  values_.occasionsOfferLastShownAt = now();
  co_await storeAndNotify(values_, kOccasionsOfferLastShownAt);
}

Task<void> IntelligenceSection::rememberTrips(std::vector<std::string> ids) {
  auto& known = values_.knownTripIds;
  bool grew = false;
  for (auto& id : ids) {
    // The known list grows inside the loop, so repeats within the argument are skipped too: with a
    // known, b, a, b adds a single b.
    if (std::find(known.begin(), known.end(), id) != known.end()) continue;
    known.push_back(std::move(id));
    grew = true;
  }
  if (grew) co_await store(values_, kTripsOfferKnownIds);
}

// All three fields are cleared before the first write is awaited; listeners are told only after
// the last write.
Task<void> IntelligenceSection::forgetTrips() {
  values_.knownTripIds.clear();
  values_.occasionsOfferLastShownAt.reset();
  values_.occasionsHomeOverride.reset();
  co_await store(values_, kTripsOfferKnownIds);
  co_await store(values_, kOccasionsOfferLastShownAt);
  co_await storeAndNotify(values_, kOccasionsHomeOverride);
}

Task<void> IntelligenceSection::setOccasionsHomeOverride(std::optional<HomeLocation> home) {
  if (home == values_.occasionsHomeOverride) co_return;
  values_.occasionsHomeOverride = std::move(home);
  // A write that fails after this leaves the new home in memory and already announced.
  link_.notify();
  co_await store(values_, kOccasionsHomeOverride);
}

}  // namespace lumarex::settings
