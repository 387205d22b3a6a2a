/*
 * Defines the copying, destroying and comparing of box values where BoxValue is complete, since
 * its variant contains lists and maps that hold BoxValue again.
 */
#include "storage/box_store/box_value.hpp"

namespace lumarex {

BoxValue::BoxValue() noexcept = default;
BoxValue::BoxValue(const BoxValue& other) = default;
BoxValue::BoxValue(BoxValue&& other) noexcept = default;
BoxValue& BoxValue::operator=(const BoxValue& other) = default;
BoxValue& BoxValue::operator=(BoxValue&& other) noexcept = default;
BoxValue::~BoxValue() = default;

// The kinds must match too: an integer 1 and a real 1.0 are unequal.
bool BoxValue::operator==(const BoxValue& other) const {
  return data == other.data;
}

bool BoxList::operator==(const BoxList& other) const {
  return items == other.items;
}

bool BoxMap::operator==(const BoxMap& other) const {
  return entries == other.entries;
}

}  // namespace lumarex
