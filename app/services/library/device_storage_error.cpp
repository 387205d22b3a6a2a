/*
 * Sorts a captured error by rethrowing it and letting the catch clauses pick its kind; null and
 * unlisted kinds give false.
 */
#include "services/library/device_storage_error.hpp"

#include <cerrno>
#include <system_error>

#include "services/library/platform_error.hpp"
#include "storage/box_store/box_errors.hpp"

namespace lumarex {

bool isDeviceStorageError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const BoxError&) {
    return true;
  } catch (const PlatformError& platform) {
    const auto* environmental = platform.details().find("environmental");
    return environmental && environmental->is<bool>() && environmental->as<bool>();
  } catch (const std::system_error& system) {
    const auto& category = system.code().category();
    // The numbers below are errno values only in these two categories; another category may use
    // the same number for something else.
    if (category != std::generic_category() && category != std::system_category()) return false;
    const int code = system.code().value();
    return code == ENOSPC || code == EDQUOT;
  } catch (...) {
    return false;
  }
}

}  // namespace lumarex
