#pragma once

#include <exception>

namespace lumarex {

// Whether an error means the device's storage failed rather than one file
// being bad: any error of the key-value box store, a platform error whose
// details say {"environmental": true}, and the file-system errors "no space
// left on device" (28) and "disk quota exceeded" (122).
bool isDeviceStorageError(const std::exception_ptr& error);

}  // namespace lumarex
