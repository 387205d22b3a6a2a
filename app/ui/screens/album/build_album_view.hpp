#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "ui/screens/album/album_view_request.hpp"

namespace lumarex {
struct AppServices;
}

namespace lumarex::ui {

struct UiServices;

// One album's whole page for a host, over the app's objects: the header, the
// body, the viewer and photo book hand-off and the selection's bulk actions.
// Null while no navigator is mounted.
std::unique_ptr<Gtk::Widget> buildAlbumView(AppServices& services, UiServices& ui, AlbumViewRequest request);

// The same as a builder that hosts keep.
AlbumViewBuilder albumViewBuilder(AppServices& services, UiServices& ui);

}  // namespace lumarex::ui
