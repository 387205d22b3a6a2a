/*
 * Opens one box lazily and keeps it only after the opener succeeds, so after a failure the next
 * call asks the opener again. Once kept, the box is handed out without reaching the opener.
 */
#include "repositories/app_box.hpp"

#include <exception>

#include "core/log.hpp"
#include "storage/instance/app_box_opener.hpp"

namespace lumarex {

AppBox::AppBox(AppBoxOpener& opener, std::string name) : opener_(opener), name_(std::move(name)) {}

Task<std::shared_ptr<Box>> AppBox::open() {
  if (!box_) box_ = co_await opener_.open(name_);
  co_return box_;
}

AsyncQueue& AppBox::editTurn() {
  return opener_.editTurn(name_);
}

Task<std::shared_ptr<Box>> AppBox::openOrNull() {
  std::exception_ptr error;
  try {
    co_return co_await open();
  } catch (...) {
    error = std::current_exception();
  }
  log::failure("Box \"" + name_ + "\" not opened", error);
  co_return nullptr;
}

}  // namespace lumarex
