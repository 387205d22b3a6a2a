#pragma once

#include <string>

namespace lumarex {

// The web app's origin as built (LUMAREX_WEB_APP_ORIGIN): "https://" and a
// host, no path. Public links point there.
const std::string& webAppOrigin();

// The host of `webAppOrigin()`, as the texts that name the web app show it.
const std::string& webAppHost();

}  // namespace lumarex
