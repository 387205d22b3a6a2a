#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "screen_logic/settings/appearance_choices.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/features/settings/settings_rows.hpp"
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

  // True from a change until the rebuild it asked for ran.
  bool rebuildPending() const { return rebuild_.pending(); }

 protected:
  // Makes the section's content, managed; called again for every rebuild.
  virtual Gtk::Widget* build() = 0;
  // Builds now; a subclass's constructor calls it once.
  void rebuild();
  // Builds again at the next idle step: for sources beyond the store and the
  // language that a section reads.
  void scheduleRebuild() { rebuild_.schedule(); }

  // A dropdown row over `choices` whose choice goes to `write`, a setter of
  // the store: it writes only a change and then notifies, and the write ends
  // even when the section has gone. The dropdown is named `name`.
  template <typename T>
  SettingsDropdownRow<T>* choiceRow(std::string title, std::string description,
                                    const std::vector<SettingsChoice<T>>& choices, T value,
                                    std::function<Task<void>(T)> write, const std::string& name) {
    std::vector<BaseDropdownItem<T>> items;
    for (const auto& choice : choices) items.push_back({choice.value, choice.label, {}});
    auto* row = Gtk::manage(new SettingsDropdownRow<T>({.title = std::move(title),
                                                        .description = std::move(description),
                                                        .options = std::move(items),
                                                        .value = value,
                                                        .onChanged =
                                                            [value, write = std::move(write)](const T& chosen) {
                                                              if (auto task = writeForChoice(value, chosen, write))
                                                                spawn(std::move(*task), "A setting was not saved");
                                                            }},
                                                       unlistedText()));
    row->dropdown().set_name(name);
    return row;
  }

  SettingsProvider& settings_;
  LocaleScope& scope_;

 private:
  std::string unlistedText() const;

  Gtk::Widget* content_ = nullptr;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
  sigc::connection settingsChanged_;
  sigc::connection localeChanged_;
};

}  // namespace lumarex::ui
