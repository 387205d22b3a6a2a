#pragma once

#include <string>

namespace lumarex {

// A new random UUID (version 4) in its canonical form: 8-4-4-4-12 lower-case
// hexadecimal digits. Ids of albums and names of files that must not collide.
std::string randomUuid();

}  // namespace lumarex
