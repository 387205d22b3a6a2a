#pragma once

#include <exception>
#include <string_view>

// One English line per event, through GLib's log under the domain "lumarex".
namespace lumarex::log {

void debug(std::string_view line);
void message(std::string_view line);
void warning(std::string_view line);

// "<prefix>: <what the error says>" at debug level, for a background failure
// that the user does not need to hear about.
void failure(std::string_view prefix, const std::exception_ptr& error);

// The text of an exception, or a fixed word for something that is not one.
std::string describe(const std::exception_ptr& error);

}  // namespace lumarex::log
