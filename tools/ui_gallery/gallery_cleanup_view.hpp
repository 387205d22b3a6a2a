#pragma once

#include <memory>
#include <string>

namespace lumarex::ui {
class AppRoot;
}

// The gallery's duplicates screen and cleanup list: the folders below one
// folder opened as the albums of a real library (its boxes in a temporary
// folder), the screen pushed on the gallery's own navigator, so that its
// questions and messages show as in the app.
namespace lumarex::gallery {

class CleanupViewDemo {
 public:
  virtual ~CleanupViewDemo() = default;
};

// `view` is "duplicates" or "cleanup". None when the folder cannot be read.
std::unique_ptr<CleanupViewDemo> makeCleanupViewDemo(const std::string& view, const std::string& folder,
                                                     ui::AppRoot& root);

}  // namespace lumarex::gallery
