#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <string>

#include "themes/theme_data.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::gallery {

// The gallery's page: the toolkit's pieces and the shared components, with
// `themeName` in its heading.
struct GalleryPage {
  std::unique_ptr<Gtk::Widget> page;
  // The first dropdown of the components, for opening its menu.
  ui::DropdownField* dropdown = nullptr;
};

GalleryPage buildGallery(const std::string& themeName, ui::AppRoot& root, const ThemeData& theme);

// A confirmation dialog with two actions, in the language of `root`.
ui::RouteConfig sampleDialog(ui::AppRoot& root);

}  // namespace lumarex::gallery
