#pragma once

#include <stdexcept>

namespace lumarex {

// A stored preference holds a value of another kind than its key takes.
class PreferenceKindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumarex
