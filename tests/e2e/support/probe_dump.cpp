/*
 * Parses one dump into a flat list of widgets in the order they were written, parents before
 * children, and answers questions about the window from it. The constructor does all the parsing,
 * and the queries are const and only read the result. Lookups by name go through find, which picks
 * the first entry that has a rect, and below, which gives the range of entries nested inside it.
 * ProbeWatch builds a fresh dump from the file on each poll, so what it returns is one consistent
 * snapshot.
 */
#include "probe_dump.hpp"

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

namespace lumarex::testing {

namespace {

// "  GtkLabel name=title id=0x..." : the start of one widget's description.
const std::regex kWidgetStart("^( *)[A-Za-z_][A-Za-z0-9_]* name=(.*?) id=");
// x and y may carry a minus sign, since a widget can lie left of or above the toplevel's origin;
// sizes take none.
const std::regex kRect(" rect=(-?[0-9]+),(-?[0-9]+),([0-9]+),([0-9]+)");
const std::regex kChars(" chars=([0-9]+)");
const std::regex kOrigin("origin=(-?[0-9]+),(-?[0-9]+)");
const std::regex kSize(" size=([0-9]+),([0-9]+)");
const std::regex kFocus(" focus=([^ ]*)");

}  // namespace

ProbeDump::ProbeDump(std::string text) : text_(std::move(text)) {
  // Reads the member, since the parameter has already been moved from.
  std::istringstream lines(text_);
  std::string line;
  std::smatch match;
  // A label's text may hold line breaks: lines that start no widget belong
  // to the one before.
  std::string pending;
  // Fills in the newest widget from its gathered lines. It writes to widgets_.back(), so it has to
  // run before the next widget is pushed; on the first call there is no widget yet and it does
  // nothing.
  auto finish = [this](const std::string& whole) {
    if (widgets_.empty() || whole.empty()) return;
    Widget& widget = widgets_.back();
    // The attributes are searched only in the part before the label's text, so a label that reads
    // " focus=1" does not count as focused.
    const auto textAt = whole.find(" text=\"");
    widget.line = whole.substr(0, textAt);
    if (textAt != std::string::npos) {
      const auto start = textAt + 7;
      // The closing quote is sought from the right, so quotes inside the text survive: text="say
      // "hi"" gives say "hi". When a tooltip follows, the text ends where the tooltip part begins.
      auto end = whole.rfind("\" tooltip=\"");
      if (end == std::string::npos || end < start) end = whole.rfind('"');
      widget.text = whole.substr(start, end - start);
    }
    std::smatch found;
    if (std::regex_search(widget.line, found, kRect)) {
      widget.rect = ScreenRect{std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3]), std::stoi(found[4])};
    }
    widget.sensitive = widget.line.find(" sensitive=0") == std::string::npos;
    widget.focused = widget.line.find(" focus=1") != std::string::npos;
    if (std::regex_search(widget.line, found, kChars)) widget.chars = std::stoi(found[1]);
  };
  while (std::getline(lines, line)) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (line.rfind("window mapped=", 0) == 0) {
      mapped_ = line.rfind("window mapped=1", 0) == 0;
      active_ = line.find(" active=1") != std::string::npos;
      // An unmapped window's line ends after "mapped=0", so origin, size and focus keep their
      // defaults.
      if (std::regex_search(line, match, kOrigin)) {
        originX_ = std::stoi(match[1]);
        originY_ = std::stoi(match[2]);
      }
      if (std::regex_search(line, match, kSize)) {
        width_ = std::stoi(match[1]);
        height_ = std::stoi(match[2]);
      }
      if (std::regex_search(line, match, kFocus)) focus_ = match[1];
    } else if (line.rfind("top-route=", 0) == 0 && widgets_.empty()) {
      // Ten is the length of "top-route=". After the first widget such a line is taken as part of
      // a label's text instead.
      topRoute_ = line.substr(10);
    } else if (std::regex_search(line, match, kWidgetStart)) {
      finish(pending);
      // Two spaces make one level, so four leading spaces give depth 2. The fields left empty here
      // are set by finish once all the widget's lines are known.
      widgets_.push_back(Widget{static_cast<int>(match[1].length()) / 2, match[2], {}, {}, {}, true, false, {}});
      pending = line;
    } else {
      // Puts back the line break that getline removed.
      pending += "\n" + line;
    }
  }
  // No further widget starts after the last one, so it is completed here.
  finish(pending);
}

// Descendants directly follow their parent and are deeper, so the range ends at the first entry
// that is not. With depths 0,1,2,2,1 the entry at index 1 gives {2, 4}; a leaf gives an empty
// range. `outer` must be an element of widgets_, as its index comes from pointer arithmetic.
std::pair<std::size_t, std::size_t> ProbeDump::below(const Widget& outer) const {
  const std::size_t from = static_cast<std::size_t>(&outer - widgets_.data()) + 1;
  std::size_t to = from;
  while (to < widgets_.size() && widgets_[to].depth > outer.depth) ++to;
  return {from, to};
}

const ProbeDump::Widget* ProbeDump::find(const std::string& name, const std::string& within) const {
  std::size_t from = 0;
  std::size_t to = widgets_.size();
  if (!within.empty()) {
    const Widget* outer = find(within, {});
    // A missing outer widget means not found; the search does not fall back to the whole window.
    if (outer == nullptr) return nullptr;
    std::tie(from, to) = below(*outer);
  }
  for (std::size_t i = from; i < to; ++i) {
    // Requiring a rect skips unmapped widgets of the same name, and lets screenRect dereference it
    // without a test.
    if (widgets_[i].name == name && widgets_[i].rect) return &widgets_[i];
  }
  return nullptr;
}

std::optional<ScreenRect> ProbeDump::screenRect(const std::string& name, const std::string& within) const {
  const Widget* widget = find(name, within);
  if (widget == nullptr || !mapped_) return std::nullopt;
  ScreenRect rect = *widget->rect;
  // The rect is relative to the toplevel: 10,20 in a window at 100,50 becomes 110,70 on the
  // screen.
  rect.x += originX_;
  rect.y += originY_;
  return rect;
}

std::optional<ScreenRect> ProbeDump::window() const {
  if (!mapped_) return std::nullopt;
  return ScreenRect{originX_, originY_, width_, height_};
}

std::string ProbeDump::keyboard() const {
  return std::string(active_ ? "the window is active" : "the window is inactive") + ", keys go to " +
         (focus_.empty() ? "nothing" : focus_);
}

std::optional<std::string> ProbeDump::description(const std::string& name, const std::string& within) const {
  const Widget* widget = find(name, within);
  if (widget == nullptr) return std::nullopt;
  // The label's text is not in this line, so a change of text alone leaves the description equal.
  return widget->line;
}

bool ProbeDump::enabled(const std::string& name, const std::string& within) const {
  const Widget* widget = find(name, within);
  return widget != nullptr && widget->sensitive;
}

bool ProbeDump::selected(const std::string& name, const std::string& within) const {
  const Widget* widget = find(name, within);
  return widget != nullptr && widget->line.find(" selected=1") != std::string::npos;
}

std::optional<std::string> ProbeDump::labelText(const std::string& name, const std::string& within) const {
  const Widget* widget = find(name, within);
  if (widget == nullptr) return std::nullopt;
  return widget->text;
}

bool ProbeDump::focusedWithin(const std::string& name, const std::string& within) const {
  const Widget* widget = find(name, within);
  if (widget == nullptr) return false;
  if (widget->focused) return true;
  const auto [from, to] = below(*widget);
  for (std::size_t i = from; i < to; ++i) {
    if (widgets_[i].focused) return true;
  }
  return false;
}

std::optional<int> ProbeDump::entryLength(const std::string& name, const std::string& within) const {
  const Widget* widget = find(name, within);
  if (widget == nullptr) return std::nullopt;
  if (widget->chars) return widget->chars;
  const auto [from, to] = below(*widget);
  // Entries inside need no name or rect of their own, so an unnamed entry in a named wrapper is
  // found.
  for (std::size_t i = from; i < to; ++i) {
    if (widgets_[i].chars) return widgets_[i].chars;
  }
  return std::nullopt;
}

bool ProbeDump::hasText(const std::string& text) const {
  for (const auto& widget : widgets_) {
    if (widget.text == text) return true;
  }
  return false;
}

std::vector<std::string> ProbeDump::textsWithin(const std::string& name) const {
  std::vector<std::string> texts;
  const Widget* outer = find(name, {});
  if (outer == nullptr) return texts;
  const auto [from, to] = below(*outer);
  for (std::size_t i = from; i < to; ++i) {
    if (widgets_[i].text) texts.push_back(*widgets_[i].text);
  }
  return texts;
}

std::vector<std::string> ProbeDump::textsMatching(const std::regex& pattern) const {
  std::vector<std::string> texts;
  for (const auto& widget : widgets_) {
    // A match anywhere in the text is enough; anchor the pattern to match the whole.
    if (widget.text && std::regex_search(*widget.text, pattern)) texts.push_back(*widget.text);
  }
  return texts;
}

ProbeDump ProbeWatch::dump() const {
  // The probe renames a finished file over this path, so a read does not meet a half-written dump.
  return ProbeDump(readWholeFile(path_));
}

std::optional<ProbeDump> ProbeWatch::waitFor(const std::function<bool(const ProbeDump&)>& match, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The time is checked before each read, so a timeout of zero gives nullopt without looking at
  // the file.
  while (std::chrono::steady_clock::now() < deadline) {
    ProbeDump now = dump();
    if (match(now)) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::nullopt;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace lumarex::testing
