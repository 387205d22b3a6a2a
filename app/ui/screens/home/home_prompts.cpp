/*
 * Decides whether the home screen offers a look at this day's past photos or at trips. Both
 * coroutines ask the settings whether an offer is due, load their facts, and record the offer
 * before they hand back a prompt. A failed load counts as nothing to offer.
 */
#include "ui/screens/home/home_prompts.hpp"

#include <algorithm>

#include "providers/settings_provider.hpp"

namespace lumarex::home {

Task<std::optional<HomePrompt>> offerOnThisDay(SettingsProvider& settings, HomePromptLoaders loaders,
                                               const AppLocalizations& l10n) {
  if (!settings.onThisDayDueNow() || !loaders.onThisDayCount) co_return std::nullopt;
  std::int64_t count = 0;
  try {
    count = co_await loaders.onThisDayCount();
  } catch (...) {
    co_return std::nullopt;
  }
  if (count < 1) co_return std::nullopt;
  // This stands outside the try block: if the write throws, the error reaches the caller and no
  // prompt is returned.
  co_await settings.markOnThisDayShown();
  co_return HomePrompt{l10n.onThisDayPromptBody(count), l10n.onThisDayPromptAction(), SidebarUtilityAction::onThisDay};
}

Task<std::optional<HomePrompt>> offerTrips(SettingsProvider& settings, HomePromptLoaders loaders,
                                           const AppLocalizations& l10n) {
  if (!settings.tripsOfferDueNow() || !loaders.cachedTripIds) co_return std::nullopt;
  std::vector<std::string> ids;
  try {
    ids = co_await loaders.cachedTripIds();
  } catch (...) {
    co_return std::nullopt;
  }
  if (ids.empty()) co_return std::nullopt;
  const auto known = settings.knownTripIds();
  // No trips are known although an offer has been shown before, so the current ids are stored
  // silently as the baseline and later runs compare with them.
  if (known.empty() && settings.occasionsOfferLastShownAt()) {
    co_await settings.rememberTrips(std::move(ids));
    co_return std::nullopt;
  }
  // With known trips a and b and loaded trips b, c and d, this counts 2.
  const auto fresh = std::count_if(ids.begin(), ids.end(), [&](const std::string& id) {
    return std::find(known.begin(), known.end(), id) == known.end();
  });
  if (fresh == 0) co_return std::nullopt;
  co_await settings.markTripsOffered(std::move(ids));
  // known was read before the offer was recorded, so an empty list still selects the first-offer
  // wording here.
  co_return HomePrompt{known.empty() ? l10n.occasionsOfferBody(fresh) : l10n.occasionsOfferNewBody(fresh),
                       l10n.occasionsOfferAction(), SidebarUtilityAction::occasions};
}

}  // namespace lumarex::home
