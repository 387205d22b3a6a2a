#pragma once

#include <string>
#include <vector>

#include "ui/screens/book/photo_book_view.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

class Navigator;

// The book as a full-screen page that fades in over 220 ms and out over
// 320 ms. It never pops by itself: a back request closes it with its
// current listing, and it leaves with a `MediaViewerRouteResult` (read it
// with resultAs<MediaViewerRouteResult>). `services.close` is filled by the
// route.
RouteConfig createPhotoBookRoute(Navigator& navigator, LocaleScope& scope, PhotoBookServices services,
                                 std::string title, std::vector<AlbumMediaItem> items);

}  // namespace lumarex::ui
