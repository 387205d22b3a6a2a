/*
 * Turns a GTK decoration layout, button names left and right of a colon, into one ordered button
 * list and a single side for all of them. Names other than close, minimize and maximize are
 * dropped.
 */
#include "runner/decoration_layout.hpp"

#include <algorithm>

namespace lumarex::runner {

namespace {

std::string trim(const std::string& s) {
  std::size_t start = s.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  std::size_t end = s.find_last_not_of(" \t");
  return s.substr(start, end - start + 1);
}

}  // namespace

CaptionButtons parseDecorationLayout(const char* setting) {
  std::string layout = setting ? setting : "menu:minimize,maximize,close";
  std::string parts[2];
  auto colon = layout.find(':');
  parts[0] = layout.substr(0, colon);
  if (colon != std::string::npos) parts[1] = layout.substr(colon + 1);
  CaptionButtons out;
  bool closeFrom[2] = {false, false};
  bool anyFrom[2] = {false, false};
  for (int part = 0; part < 2; ++part) {
    std::size_t start = 0;
    while (true) {
      std::size_t comma = parts[part].find(',', start);
      std::string item =
          trim(parts[part].substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      bool known = item == "close" || item == "minimize" || item == "maximize";
      // The first mention wins: in "close:close" the second is skipped, so close counts as left.
      if (known && std::find(out.buttons.begin(), out.buttons.end(), item) == out.buttons.end()) {
        out.buttons.push_back(item);
        anyFrom[part] = true;
        if (item == "close") closeFrom[part] = true;
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // The side with close decides, then right before left. "close:minimize,maximize" gives left with
  // all three buttons; with no known button the side keeps its default.
  if (closeFrom[1]) {
    out.side = "right";
  } else if (closeFrom[0]) {
    out.side = "left";
  } else if (anyFrom[1]) {
    out.side = "right";
  } else if (anyFrom[0]) {
    out.side = "left";
  }
  return out;
}

}  // namespace lumarex::runner
