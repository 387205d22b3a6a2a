#pragma once

#include <string>
#include <vector>

namespace lumarex::runner {

struct CaptionButtons {
  std::vector<std::string> buttons;  // "close", "minimize", "maximize", in display order
  std::string side = "none";         // "left", "right" or "none"
};

// The caption buttons the desktop's decoration layout asks for, e.g.
// "menu:minimize,maximize,close". A null layout means that default.
CaptionButtons parseDecorationLayout(const char* layout);

}  // namespace lumarex::runner
