#pragma once

namespace lumarex {

enum class Brightness { light, dark };

}  // namespace lumarex
