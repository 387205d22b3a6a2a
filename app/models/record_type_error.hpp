#pragma once

#include <stdexcept>

namespace lumarex {

// A stored or received record holds a value of the wrong kind under one of
// its keys: the message or the stored data is malformed, not merely
// incomplete.
class RecordTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumarex
