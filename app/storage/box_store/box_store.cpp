/*
 * Maps each lower-cased box name to one slot and hands its callers the box kept there. An open
 * checks the name, answers with a box already in the slot, or goes through the slot's single
 * flight, whose work loads the files on a worker and then fills the slot. A load that throws
 * leaves the slot's box null.
 */
#include "storage/box_store/box_store.hpp"

#include <functional>
#include <stdexcept>

#include "core/async.hpp"
#include "core/utf16.hpp"
#include "storage/box_store/box_file.hpp"

namespace lumarex {
namespace {

// Lower-casing makes "Notes" and "notes" one slot. A slash or a dot name could lead out of the
// directory, and a NUL would cut the path short at the system call.
std::string checkedName(const std::string& requested) {
  std::string name = utf16::toLower(requested);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw std::invalid_argument("not a valid box name: \"" + requested + "\"");
  return name;
}

}  // namespace

BoxStore::BoxStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

Task<std::shared_ptr<Box>> BoxStore::open(std::string requested) {
  const std::string name = checkedName(requested);
  auto& slot = slots_[name];
  if (!slot) slot = std::make_shared<Slot>();
  auto held = slot;
  if (held->box) co_return held->box;
  std::function<Task<void>()> work = [this, held, name]() { return openInto(held, name); };
  co_await held->flight.run(std::move(work));
  co_return held->box;
}

Task<void> BoxStore::openInto(std::shared_ptr<Slot> slot, std::string name) {
  // Another run may have filled the slot already; loading again would make a second Box for one
  // name.
  if (slot->box) co_return;
  auto job = [directory = directory_, name] { return loadBox(directory, name); };
  auto loaded = co_await onWorker(Lane::io, std::move(job));
  slot->box = std::shared_ptr<Box>(new Box(name, std::move(loaded)));
}

}  // namespace lumarex
