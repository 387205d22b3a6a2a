#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarex {

class AppLocalizations;

// The picture beside a help section; the screens turn it into a theme icon.
enum class HelpIcon {
  start,
  albums,
  browsing,
  viewing,
  editing,
  organising,
  trash,
  finding,
  camera,
  account,
  sync,
  sharing,
  privacy,
  credits,
};

// One question of the in-app help: a title and its answer, both plain text.
struct HelpEntry {
  std::string title;
  std::string body;

  // `lowerQuery` is already lower-cased: true when the lower-cased title or
  // body holds it.
  bool matches(std::string_view lowerQuery) const;

  bool operator==(const HelpEntry&) const = default;
};

// One section of the in-app help. The id is fixed per section and only
// tells sections apart: it is never shown and never searched.
struct HelpSection {
  std::string id;
  HelpIcon icon = HelpIcon::start;
  std::string title;
  std::string summary;
  std::vector<HelpEntry> entries;

  // What a search for `query` leaves of this section: all of it when the
  // query is blank or found in the title or summary, else only the entries
  // that hold it, and nothing when none does. The query is trimmed and
  // lower-cased (no accent folding) and matched as one substring, so it
  // never fails, whatever it holds.
  std::optional<HelpSection> filtered(std::string_view query) const;

  bool operator==(const HelpSection&) const = default;
};

// The fourteen sections of the help in their fixed order, every text from
// `texts`; built afresh on every call.
std::vector<HelpSection> buildHelpSections(const AppLocalizations& texts);

// `filtered(query)` of every section, in the given order, leaving out those
// with nothing left.
std::vector<HelpSection> filterHelpSections(const std::vector<HelpSection>& sections, std::string_view query);

}  // namespace lumarex
