/*
 * Keeps the insets and the caption-button layer in step with the window chrome, and tells the
 * runner the theme's appearance. Chrome changes and layer rebuilds both lead to update(), which
 * publishes the insets first and then places the layer, in the app root or as an overlay. The
 * appearance widget works apart from this, driven by the theme alone.
 */
#include "ui/widgets/chrome/window_chrome_host.hpp"

#include "core/async.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::ui {

WindowChromeHost::WindowChromeHost(Gtk::Widget& child, ChromeContext context, WindowChrome& chrome,
                                   AppRoot* captionRoot)
    : chrome_(chrome),
      insets_(WindowChromeInsetData::fromState(chrome.value()), &chrome),
      layer_(chrome, context),
      root_(captionRoot ? captionRoot : dynamic_cast<AppRoot*>(&child)) {
  set_name("window-chrome-host");
  insets_.setChild(&child);
  add(insets_);
  insets_.show();
  if (root_ == nullptr) {
    // Keeps a show_all() further up from revealing a layer without buttons; update() decides its
    // visibility.
    layer_.set_no_show_all(true);
    add_overlay(layer_);
  }
  chromeChanged_ = chrome_.signal_changed().connect(sigc::mem_fun(*this, &WindowChromeHost::update));
  layerRebuilt_ = layer_.signal_rebuilt().connect(sigc::mem_fun(*this, &WindowChromeHost::update));
  update();
}

WindowChromeHost::~WindowChromeHost() {
  chromeChanged_.disconnect();
  layerRebuilt_.disconnect();
  // The root may hold a pointer to layer_, a member, so it is cleared before the members are
  // destroyed.
  if (root_ != nullptr) root_->setCaptionButtons(nullptr, Gtk::ALIGN_END);
}

void WindowChromeHost::update() {
  insets_.setData(WindowChromeInsetData::fromState(chrome_.value()));
  if (root_ != nullptr) {
    root_->setCaptionButtons(layer_.showsButtons() ? &layer_ : nullptr, layer_.side());
    return;
  }
  if (layer_.showsButtons()) {
    layer_.show();
  } else {
    layer_.hide();
  }
}

WindowAppearanceSync::WindowAppearanceSync(Gtk::Widget& child, ThemeHost& theme, WindowChrome& chrome)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), theme_(theme), chrome_(chrome) {
  set_name("window-appearance-sync");
  pack_start(child, true, true);
  child.show();
  theme_.signal_changed().connect(sigc::mem_fun(*this, &WindowAppearanceSync::send));
  send();
}

void WindowAppearanceSync::send() {
  const ThemeData& theme = theme_.theme();
  spawn(chrome_.setAppearance(theme.colorScheme.brightness, WindowTranslucency::requestedBy(theme)),
        "The window appearance could not be set");
}

}  // namespace lumarex::ui
