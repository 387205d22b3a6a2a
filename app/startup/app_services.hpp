#pragma once

#include <optional>

#include "core/navigator_key.hpp"
#include "providers/settings_provider.hpp"
#include "services/external_media/external_media_open.hpp"
#include "services/external_media/external_media_open_service.hpp"

namespace lumarex {

// The long-lived objects that start-up built, handed to the application root
// and from there to every screen's constructor. Screens reach the app's
// state holders only through this struct; there is no other registry.
//
// Every member lives until the process ends. Members are added here by the
// areas that build them, in the order start-up builds them.
struct AppServices {
  // The one navigator's key; hooks and hosts check `mounted()` at each use.
  ui::NavigatorKey navigatorKey;
  ExternalMediaOpenService& externalMedia;
  // The file handed to the app at launch, if any.
  std::optional<ExternalMediaOpen> initialExternalFile;
  SettingsProvider& settings;
};

}  // namespace lumarex
