#pragma once

#include <gdkmm/pixbuf.h>

namespace lumarex::ui {

// The pictures of the account screens, built into the library: the backdrop
// of the brand panel ("assets/mainbg.png") and the app icon
// ("assets/icon.png"), decoded at each call. Null when one cannot be read.
Glib::RefPtr<Gdk::Pixbuf> authBackdropPicture();
Glib::RefPtr<Gdk::Pixbuf> authAppIcon();

}  // namespace lumarex::ui
