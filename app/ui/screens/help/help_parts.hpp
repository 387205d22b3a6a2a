#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "models/help/help_section.hpp"
#include "screen_logic/help/help_screen_rules.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/base_button.hpp"

// What both help layouts are made of. Every text they show is plain
// text: the sections' texts come from the catalogue and are never markup.
namespace lumarex::ui {

// The search field: a search icon, the text and, while there is text, a
// clear button. Every change of the text, clearing included, reaches
// `onChanged` at once.
class HelpSearchField : public Gtk::Box {
 public:
  HelpSearchField(LocaleScope& scope, std::function<void(const std::string&)> onChanged);

  Gtk::Entry& entry() { return entry_; }
  Gtk::Button& clearButton() { return clear_; }

 private:
  std::function<void(const std::string&)> onChanged_;
  Gtk::Entry entry_;
  Gtk::Button clear_;
  Gtk::Image clearIcon_;
};

// One entry: its title in bold and its answer below in the secondary colour.
class HelpEntryTile : public Gtk::Box {
 public:
  explicit HelpEntryTile(const HelpEntry& entry);

 private:
  Gtk::Label title_;
  Gtk::Label body_;
};

// What shows when a search finds nothing.
class HelpNoResults : public Gtk::Box {
 public:
  explicit HelpNoResults(LocaleScope& scope);

 private:
  Gtk::Label title_;
  Gtk::Label description_;
};

// The index of the wide layout: one row per section, the highlighted one
// tinted; a click hands the row's section to `onSelect`.
class HelpSectionIndex : public Gtk::Box {
 public:
  HelpSectionIndex(const std::vector<HelpSection>& sections, const std::string& highlightedId,
                   std::function<void(const HelpSection&)> onSelect);

  // The row of a section, by its id; null when it is not listed.
  Gtk::Button* row(const std::string& id) const;
  const std::string& highlightedId() const { return highlighted_; }

 private:
  std::string highlighted_;
  std::vector<Gtk::Button*> rows_;
};

// One section whole: its icon and title, its summary and its entries with a
// divider between each two.
class HelpSectionDetail : public Gtk::Box {
 public:
  explicit HelpSectionDetail(const HelpSection& section);

  const std::string& sectionId() const { return id_; }

 private:
  std::string id_;
};

// One section as an expandable card of the narrow layout: icon, title and
// summary, the entries when open. It starts open while a search is active;
// what the user makes of it is kept in `memory`.
class HelpSectionCard : public Gtk::Expander {
 public:
  HelpSectionCard(const HelpSection& section, bool searching, HelpCardMemory& memory);

 private:
  std::string key_;
  HelpCardMemory& memory_;
};

// The intro box: a support icon on a tinted panel beside the "Start here"
// title and its explanation.
Gtk::Widget* makeHelpIntroBox(LocaleScope& scope);

// The back button, which pops the help when there is something beneath.
BaseButton* makeHelpBackButton(LocaleScope& scope, NavigatorKey key);

// The options button, which opens the settings.
BaseButton* makeHelpOptionsButton(LocaleScope& scope, NavigatorKey key);

// The help's title and its subtitle, bound to the catalogue.
Gtk::Label* makeHelpTitle(LocaleScope& scope);
Gtk::Label* makeHelpSubtitle(LocaleScope& scope);

// Installs the help screens' style sheet on the default screen (once).
void ensureHelpStyles();

}  // namespace lumarex::ui
