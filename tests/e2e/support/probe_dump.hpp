#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace lumarex::testing {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

// One description of the app's window as the start-up probe writes it
// (tests/e2e/startup/startup_probe.cpp), read back: the window, the top
// route and the widgets, each with its depth, so that a name can be looked
// up inside the subtree of another (the page on top, an open dialog).
class ProbeDump {
 public:
  explicit ProbeDump(std::string text);

  const std::string& text() const { return text_; }
  bool mapped() const { return mapped_; }
  // Whether the window has the keyboard focus.
  bool active() const { return active_; }
  std::string topRoute() const { return topRoute_; }
  // The window's place and size on the screen, while it is mapped.
  std::optional<ScreenRect> window() const;
  // Whether the window has the keyboard, and the widget keys go to, in
  // words for a failure message.
  std::string keyboard() const;

  // Where the first mapped widget named `name` is on the screen; with
  // `within`, only inside the first mapped widget named so.
  std::optional<ScreenRect> screenRect(const std::string& name, const std::string& within = {}) const;
  // The description of the first mapped widget named `name` (its address,
  // place, state), for telling whether it stayed the same between two dumps.
  std::optional<std::string> description(const std::string& name, const std::string& within = {}) const;
  // Mapped and sensitive.
  bool enabled(const std::string& name, const std::string& within = {}) const;
  // Mapped and marked as chosen.
  bool selected(const std::string& name, const std::string& within = {}) const;
  // The label text of the first mapped widget named `name`.
  std::optional<std::string> labelText(const std::string& name, const std::string& within = {}) const;
  // Whether the first mapped widget named `name`, or one inside it, has the
  // keyboard focus.
  bool focusedWithin(const std::string& name, const std::string& within = {}) const;
  // The length of the text in the first entry that is, or lies inside, the
  // first mapped widget named `name`.
  std::optional<int> entryLength(const std::string& name, const std::string& within = {}) const;
  // Whether some label shows exactly `text`.
  bool hasText(const std::string& text) const;
  // The texts of every label inside the first mapped widget named `name`,
  // named or not, in order.
  std::vector<std::string> textsWithin(const std::string& name) const;
  // The texts of every label that matches `pattern`, in order.
  std::vector<std::string> textsMatching(const std::regex& pattern) const;

 private:
  struct Widget {
    int depth = 0;
    std::string name;
    std::string line;  // the widget's own part, without its text
    std::optional<std::string> text;
    std::optional<ScreenRect> rect;  // in the window's coordinates, when mapped
    bool sensitive = true;
    bool focused = false;
    std::optional<int> chars;  // a text entry's length
  };
  // The first mapped widget named `name` inside `within` (anywhere when empty).
  const Widget* find(const std::string& name, const std::string& within) const;
  // The index range of the subtree below `outer`.
  std::pair<std::size_t, std::size_t> below(const Widget& outer) const;

  std::string text_;
  bool mapped_ = false;
  bool active_ = false;
  int originX_ = 0;
  int originY_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string focus_;
  std::string topRoute_ = "<none>";
  std::vector<Widget> widgets_;
};

// The file the start-up probe rewrites whenever what the window shows
// changes (its LUMAREX_PROBE_DUMP).
class ProbeWatch {
 public:
  explicit ProbeWatch(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // The description as it is now; an empty one before the first.
  ProbeDump dump() const;
  // Waits until the description satisfies `match`; the one that did.
  std::optional<ProbeDump> waitFor(const std::function<bool(const ProbeDump&)>& match, int timeoutMs = 15000) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace lumarex::testing
