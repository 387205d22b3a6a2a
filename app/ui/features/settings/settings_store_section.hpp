#pragma once

#include <gtkmm/box.h>

#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class SettingsProvider;
}  // namespace lumarex

namespace lumarex::ui {

// A settings section that keeps nothing of its own: it reads the settings
// store, calls its setters, and is made again at the next idle step after
// the store or the language changed.
class SettingsStoreSection : public Gtk::Box {
 public:
  SettingsStoreSection(SettingsProvider& settings, LocaleScope& scope);
  ~SettingsStoreSection() override;

 protected:
  // Makes the section's content, managed; called again for every rebuild.
  virtual Gtk::Widget* build() = 0;
  // Builds now; a subclass's constructor calls it once.
  void rebuild();

  SettingsProvider& settings_;
  LocaleScope& scope_;

 private:
  Gtk::Widget* content_ = nullptr;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
  sigc::connection settingsChanged_;
  sigc::connection localeChanged_;
};

}  // namespace lumarex::ui
