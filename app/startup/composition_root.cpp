/*
 * Takes the window and folder that later builders start from; builds no area.
 */
#include "startup/composition_root.hpp"

namespace lumarex {

CompositionRoot::CompositionRoot(WindowChrome& windowChrome, std::filesystem::path supportDirectory)
    : windowChrome(windowChrome), supportDirectory(std::move(supportDirectory)) {}

}  // namespace lumarex
