/*
 * Searches the help by plain substring. filterHelpSections passes the raw query to each section,
 * which normalises it and hands the lower-cased form to its entries, while the searched text is
 * lower-cased at each comparison. Results are copies, so the sections given stay whole.
 */
#include "models/help/help_section.hpp"

#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"

namespace lumarex {

namespace {

bool contains(std::string_view text, std::string_view lowerQuery) {
  return utf16::toLower(text).find(lowerQuery) != std::string::npos;
}

}  // namespace

bool HelpEntry::matches(std::string_view lowerQuery) const {
  return contains(title, lowerQuery) || contains(body, lowerQuery);
}

std::optional<HelpSection> HelpSection::filtered(std::string_view query) const {
  // Invalid UTF-8 reads as U+FFFD after lower-casing, so the query compares
  // like any other text.
  const std::string lowerQuery = utf16::toLower(trimWhiteSpace(query, WhiteSpace::unicode));
  if (lowerQuery.empty()) return *this;
  if (contains(title, lowerQuery) || contains(summary, lowerQuery)) return *this;
  HelpSection reduced{.id = id, .icon = icon, .title = title, .summary = summary, .entries = {}};
  for (const HelpEntry& entry : entries) {
    if (entry.matches(lowerQuery)) reduced.entries.push_back(entry);
  }
  // With three entries of which one holds the query, one entry is left; with none, the section
  // goes, heading included.
  if (reduced.entries.empty()) return std::nullopt;
  return reduced;
}

std::vector<HelpSection> filterHelpSections(const std::vector<HelpSection>& sections, std::string_view query) {
  std::vector<HelpSection> kept;
  for (const HelpSection& section : sections) {
    if (auto left = section.filtered(query)) kept.push_back(std::move(*left));
  }
  return kept;
}

}  // namespace lumarex
