#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/switch.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/features/settings/settings_option_row.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::ui {

struct SettingsSwitchRowParams {
  std::string title;
  std::string description;
  bool value = false;
  // None disables the row.
  std::function<void(bool)> onChanged;
  // The platform-adaptive switch or the plain one; the same here.
  bool adaptive = false;
};

// A row with a switch; the whole row is one click target that flips it.
class SettingsSwitchRow : public SettingsOptionRow {
 public:
  explicit SettingsSwitchRow(SettingsSwitchRowParams params);
  Gtk::Switch& toggle() { return *switch_; }

 private:
  SettingsSwitchRow(SettingsSwitchRowParams params, Gtk::Switch* control);
  Gtk::Switch* switch_;
};

// What a dropdown shows for a value that matches none of its items.
std::string settingsUnlistedLabel(const std::optional<std::string>& unlistedLabel, const std::string& catalogueText);

template <typename T>
struct SettingsDropdownRowParams {
  std::string title;
  std::string description;
  std::vector<BaseDropdownItem<T>> options;
  T value;
  // None disables the dropdown.
  std::function<void(const T&)> onChanged;
  // Shown when `value` matches no option; the catalogue's "Other value"
  // when none.
  std::optional<std::string> unlistedLabel;
  Gtk::Widget* footer = nullptr;
  // Its width beside the texts.
  int dropdownWidth = SettingsRowArrangement::kDropdownWidth;
};

// A row with a dropdown over a list of values.
template <typename T>
class SettingsDropdownRow : public SettingsOptionRow {
 public:
  // `otherValue` is the catalogue's text for an unlisted value.
  SettingsDropdownRow(SettingsDropdownRowParams<T> params, const std::string& otherValue)
      : SettingsDropdownRow(params, makeDropdown(params, otherValue)) {}

  BaseDropdown<T>& dropdown() { return *dropdown_; }

 private:
  static BaseDropdown<T>* makeDropdown(const SettingsDropdownRowParams<T>& params, const std::string& otherValue) {
    auto* dropdown = Gtk::manage(new BaseDropdown<T>(params.options, params.value, params.onChanged, params.title,
                                                     settingsUnlistedLabel(params.unlistedLabel, otherValue)));
    dropdown->set_name("SettingsDropdownRow dropdown");
    return dropdown;
  }
  SettingsDropdownRow(const SettingsDropdownRowParams<T>& params, BaseDropdown<T>* dropdown)
      : SettingsOptionRow(SettingsOptionRowParams{.title = params.title,
                                                  .description = params.description,
                                                  .control = dropdown,
                                                  .kind = SettingsControlKind::dropdown,
                                                  .dropdownWidth = params.dropdownWidth,
                                                  .footer = params.footer,
                                                  .enabled = true}),
        dropdown_(dropdown) {}

  BaseDropdown<T>* dropdown_;
};

}  // namespace lumarex::ui
