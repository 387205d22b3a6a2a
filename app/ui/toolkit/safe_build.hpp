#pragma once

#include <gtkmm/widget.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace lumarex::ui {

// What the error view is told about a view that threw while it was built.
struct BuildError {
  std::exception_ptr error;
  std::string description;  // the error's text form
  std::string library;      // who threw, when known; may be empty
};

using ErrorViewBuilder = std::function<std::unique_ptr<Gtk::Widget>(const BuildError&)>;

// Replaces the view shown in place of a view that failed to build, for the
// rest of the process. Until set, an empty placeholder named "error-view".
void setErrorViewBuilder(ErrorViewBuilder builder);

// Builds a view; when the build throws, logs one line and returns the error
// view instead. When the error view itself throws, an empty placeholder.
std::unique_ptr<Gtk::Widget> safeBuild(const std::function<std::unique_ptr<Gtk::Widget>()>& build,
                                       const std::string& library = {});

}  // namespace lumarex::ui
