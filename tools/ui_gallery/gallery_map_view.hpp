#pragma once

#include <memory>
#include <string>

#include "ui_gallery/gallery_grid_view.hpp"

// The map view over fixture tiles: flat coloured tiles for zoom 0 to 6
// written into a private tile cache before the map opens, and a few pins
// with a selected one and its label. Nothing goes to the network: the tile
// server's address is under ".invalid".
namespace lumarex::gallery {

std::unique_ptr<GridViewDemo> makeMapViewDemo(const std::string& language);

}  // namespace lumarex::gallery
