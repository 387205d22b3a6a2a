#include "ui/widgets/auth_assets.hpp"

#include <gio/gio.h>

#include <string>

#include "core/log.hpp"

extern "C" GResource* lumarex_auth_assets_get_resource(void);

namespace lumarex::ui {
namespace {

Glib::RefPtr<Gdk::Pixbuf> fromBundle(const char* name) {
  // Naming the bundle keeps its object (and the registration it runs at
  // load) in the library.
  if (lumarex_auth_assets_get_resource() == nullptr) return {};
  try {
    return Gdk::Pixbuf::create_from_resource(std::string("/app/lumarex/assets/") + name);
  } catch (const Glib::Error& error) {
    log::warning(std::string("A picture of the account screens could not be read: ") + error.what().raw());
    return {};
  }
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> authBackdropPicture() {
  return fromBundle("mainbg.png");
}

Glib::RefPtr<Gdk::Pixbuf> authAppIcon() {
  return fromBundle("icon.png");
}

}  // namespace lumarex::ui
