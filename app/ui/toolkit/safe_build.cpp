/*
 * Runs a view's build function and puts a substitute in its place when it throws or returns null.
 * The fallback goes in two steps: first the error view builder kept for the whole process, then an
 * empty box when that builder is unset, throws or returns null too.
 */
#include "ui/toolkit/safe_build.hpp"

#include <gtkmm/box.h>

#include "core/log.hpp"

namespace lumarex::ui {

namespace {

// Created on first use, so a builder can be set even while other static objects are still being
// initialised.
ErrorViewBuilder& errorViewBuilder() {
  static ErrorViewBuilder builder;
  return builder;
}

std::unique_ptr<Gtk::Widget> placeholder() {
  auto box = std::make_unique<Gtk::Box>();
  box->set_name("error-view");
  box->show();
  return box;
}

}  // namespace

void setErrorViewBuilder(ErrorViewBuilder builder) {
  errorViewBuilder() = std::move(builder);
}

std::unique_ptr<Gtk::Widget> safeBuild(const std::function<std::unique_ptr<Gtk::Widget>()>& build,
                                       const std::string& library) {
  BuildError details;
  try {
    if (auto view = build()) return view;
    // Nothing was thrown on this path, so details.error stays null and an error view must test it
    // before rethrowing.
    details.description = "The view builder returned no view.";
  } catch (...) {
    details.error = std::current_exception();
    details.description = log::describe(details.error);
  }
  details.library = library;
  log::warning("A view could not be built: " + details.description);
  if (const auto& builder = errorViewBuilder()) {
    try {
      if (auto view = builder(details)) return view;
    } catch (...) {
      log::failure("The error view could not be built", std::current_exception());
    }
  }
  return placeholder();
}

}  // namespace lumarex::ui
