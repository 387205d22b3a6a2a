/*
 * Builds the option lists of the album settings and turns a chosen column option back into a
 * settings write. A column choice travels as one string, either "auto_" with a size's stored name
 * or the digits of a fixed count. columnSelectionValue produces that form, and
 * columnSelectionWrite reads it back through autoColumnSizeForSelection and countOf, so the two
 * directions have to change together.
 */
#include "screen_logic/settings/albums_settings_choices.hpp"

#include <charconv>

#include "providers/settings_provider.hpp"
#include "screen_logic/layout/gallery_layout_choices.hpp"

namespace lumarex {
namespace {

constexpr std::string_view kAutoPrefix = "auto_";
// The order here is the order of the automatic entries in the dropdown.
constexpr AutomaticColumnSize kAutoSizes[] = {AutomaticColumnSize::small, AutomaticColumnSize::mediumSmall,
                                              AutomaticColumnSize::medium, AutomaticColumnSize::mediumLarge,
                                              AutomaticColumnSize::big};

std::optional<std::int64_t> countOf(const std::string& selection) {
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(selection.data(), selection.data() + selection.size(), count);
  // The whole text must be a number of at least 1: "3x" stops before the end, "0" and "-2" parse
  // but are too small, and an empty or overflowing text sets the error.
  if (error != std::errc() || end != selection.data() + selection.size() || count < 1) return std::nullopt;
  return count;
}

}  // namespace

std::vector<SettingsChoice<CollectionViewMode>> viewModeChoices(const AppLocalizations& texts) {
  return {{CollectionViewMode::grid, texts.viewModeGrid()}, {CollectionViewMode::list, texts.viewModeList()}};
}

std::vector<SettingsChoice<GridLayoutStyle>> gridStyleChoices(const AppLocalizations& texts) {
  return {{GridLayoutStyle::standard, texts.gridStyleStandard()},
          {GridLayoutStyle::masonry, texts.gridStyleMasonry()},
          {GridLayoutStyle::masonryWidth, texts.gridStyleMasonryWidth()},
          {GridLayoutStyle::masonryMixed, texts.gridStyleMasonryMixed()}};
}

std::vector<SettingsChoice<std::string>> columnSelectionItems(const AppLocalizations& texts, DeviceClass device) {
  std::vector<SettingsChoice<std::string>> items;
  for (AutomaticColumnSize size : kAutoSizes) {
    // Passing no count forces the "auto_" form, so these values match what columnSelectionValue
    // answers while no fixed count is set.
    items.push_back({columnSelectionValue(size, std::nullopt), automaticColumnSizeLabel(texts, size)});
  }
  for (int count : columnCountOptions(device)) items.push_back({std::to_string(count), std::to_string(count)});
  return items;
}

std::string columnSelectionValue(AutomaticColumnSize size, std::optional<std::int64_t> count) {
  // A fixed count hides the automatic size: medium with a count of 4 gives "4".
  if (count) return std::to_string(*count);
  return std::string(kAutoPrefix) + std::string(storageName(size));
}

std::string columnSelectionLabel(const AppLocalizations& texts, AutomaticColumnSize size,
                                 std::optional<std::int64_t> count) {
  if (count) return std::to_string(*count);
  return automaticColumnSizeLabel(texts, size);
}

std::optional<AutomaticColumnSize> autoColumnSizeForSelection(const std::string& selection) {
  if (!selection.starts_with(kAutoPrefix)) return std::nullopt;
  return fromStorage<AutomaticColumnSize>(std::string_view(selection).substr(kAutoPrefix.size()));
}

std::optional<Task<void>> columnSelectionWrite(SettingsProvider& settings, DeviceClass device, ColumnTarget target,
                                               const std::string& shown, const std::string& selection) {
  // Compared as text, so `shown` has to be in the form columnSelectionValue writes; otherwise
  // choosing the same option again would cause a write.
  if (selection == shown) return std::nullopt;
  if (auto size = autoColumnSizeForSelection(selection)) {
    return target == ColumnTarget::mediaGrid ? settings.setAlbumAutoColumnSize(device, *size)
                                             : settings.setAlbumListAutoColumnSize(device, *size);
  }
  // Reached only without the "auto_" prefix. For mediaGrid, "5" becomes setAlbumColumns(device,
  // 5); for albumList it goes to setAlbumListColumns.
  if (auto count = countOf(selection)) {
    return target == ColumnTarget::mediaGrid ? settings.setAlbumColumns(device, *count)
                                             : settings.setAlbumListColumns(device, *count);
  }
  return std::nullopt;
}

}  // namespace lumarex
