/*
 * Sends lines to GLib's log and turns a stored exception into text by rethrowing and catching it.
 */
#include "core/log.hpp"

#include <glib.h>

#include <string>

namespace lumarex::log {
namespace {

void emit(GLogLevelFlags level, std::string_view line) {
  // The explicit length is needed because a string_view may lack a terminating null, and passing
  // the line as an argument keeps percent signs in it literal.
  g_log("lumarex", level, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace

void debug(std::string_view line) {
  emit(G_LOG_LEVEL_DEBUG, line);
}
void message(std::string_view line) {
  emit(G_LOG_LEVEL_MESSAGE, line);
}
void warning(std::string_view line) {
  emit(G_LOG_LEVEL_WARNING, line);
}

std::string describe(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void failure(std::string_view prefix, const std::exception_ptr& error) {
  std::string line(prefix);
  line += ": ";
  line += describe(error);
  debug(line);
}

}  // namespace lumarex::log
