/*
 * Makes the builder for the search view: each request gets a fresh widget that reads media from
 * the albums state, places from the location repository and the time from the system clock,
 * converted to local time. Both arguments are captured by reference and used when a request
 * arrives, so they must outlive the builder.
 */
#include "ui/screens/search/search_builder.hpp"

#include <gtkmm/box.h>

#include <chrono>

#include "core/clock.hpp"
#include "providers/albums/albums_provider.hpp"
#include "repositories/media_location_repository.hpp"
#include "startup/app_services.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "ui/screens/search/library_search_content.hpp"
#include "ui/screens/utility/utility_view_builders.hpp"

namespace lumarex::ui {

HomeUtilityBuilder searchViewBuilder(AppServices& services, UiServices& ui) {
  return [&services, &ui](HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    auto view = utilityMediaViewServices(services, ui);
    // Without view services the caller still gets a widget, never null: an empty box, and the
    // request's back handler goes unused.
    if (!view) return std::make_unique<Gtk::Box>();
    MediaLocationRepository& places = services.intelligence.places;
    AlbumsProvider& albums = services.library.albumsState;
    return std::make_unique<LibrarySearchContent>(
        LibrarySearchServices{
            .view = std::move(*view),
            .loadAllMedia = [&albums] { return albums.loadAllMedia(); },
            .readLocations = [&places](MediaItems items) { return places.readAllShared(std::move(items)); },
            .now = [] { return localtime::fromClock(SystemClock().now()); },
        },
        std::move(request.onBack), request.horizontalPadding);
  };
}

}  // namespace lumarex::ui
