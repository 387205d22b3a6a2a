// What the help screens decide without a display: which section the wide
// layout shows, what the cards remember, and the sections' icons.
#include "screen_logic/help/help_screen_rules.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"

namespace lumarex {
namespace {

std::vector<HelpSection> sections(std::vector<std::string> ids) {
  std::vector<HelpSection> out;
  for (std::string& id : ids) out.push_back(HelpSection{.id = std::move(id)});
  return out;
}

struct ShownCase {
  const char* name;
  std::vector<std::string> listed;
  std::optional<std::string> selected;
  std::optional<std::string> shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

class ShownHelpSection : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownHelpSection, IsTheSelectionWhileListedElseTheFirst) {
  const ShownCase& c = GetParam();
  const auto listed = sections(c.listed);
  const HelpSection* shown = shownHelpSection(listed, c.selected);
  EXPECT_EQ(shown ? std::optional(shown->id) : std::nullopt, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownHelpSection,
    ::testing::Values(ShownCase{"nothing selected", {"start", "albums"}, std::nullopt, "start"},
                      ShownCase{"selected and listed", {"start", "trash", "sync"}, "trash", "trash"},
                      // A search hid the selection: the first result shows.
                      ShownCase{"selected but filtered out", {"sync", "sharing"}, "trash", "sync"},
                      ShownCase{"nothing found", {}, "trash", std::nullopt},
                      ShownCase{"nothing found, nothing selected", {}, std::nullopt, std::nullopt}));

TEST(HelpSearchActive, NeedsMoreThanWhiteSpace) {
  EXPECT_FALSE(helpSearchActive(""));
  EXPECT_FALSE(helpSearchActive(" \t\n"));
  EXPECT_FALSE(helpSearchActive("\u00a0\u3000"));
  EXPECT_TRUE(helpSearchActive(" a "));
}

TEST(HelpCardMemory, KeysNameTheSectionAndTheSearchingFlag) {
  EXPECT_EQ(HelpCardMemory::key("trash", true), "help-section-trash-true");
  EXPECT_EQ(HelpCardMemory::key("trash", false), "help-section-trash-false");
}

// Nothing remembered gives the default; a yes or no is kept per key; what
// is not a yes or no reads as closed.
TEST(HelpCardMemory, RemembersPerKeyAndReadsOddValuesAsClosed) {
  HelpCardMemory memory;
  const std::string idle = HelpCardMemory::key("trash", false);
  const std::string searching = HelpCardMemory::key("trash", true);
  EXPECT_FALSE(memory.expanded(idle, false));
  EXPECT_TRUE(memory.expanded(searching, true));
  memory.remember(idle, true);
  EXPECT_TRUE(memory.expanded(idle, false));
  EXPECT_TRUE(memory.expanded(searching, true));
  memory.remember(searching, false);
  EXPECT_FALSE(memory.expanded(searching, true));
  memory.remember(idle, std::string("true"));
  EXPECT_FALSE(memory.expanded(idle, true));
  memory.remember(idle, 1);
  EXPECT_FALSE(memory.expanded(idle, true));
}

// Every section has a symbolic theme icon, and no two sections share one.
TEST(HelpIconName, EverySectionHasItsOwnSymbolicIcon) {
  std::set<std::string> names;
  for (const HelpSection& section : buildHelpSections(lookupAppLocalizations("en"))) {
    const std::string name(helpIconName(section.icon));
    EXPECT_TRUE(name.ends_with("-symbolic")) << section.id << " " << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 14u);
}

}  // namespace
}  // namespace lumarex
