/*
 * Keeps a keyed store whose live entries sit in memory while changes are appended as frames to a
 * file. Reads answer straight from entries_; write, compact and clear hold a turn of queue_ until
 * their file work, done on an io worker, has finished. An entry remembers the offset and length of
 * its frame, so compaction can keep just the live frames once superseded_, the count of frames
 * replaced or deleted, has grown enough. These coroutines start with shared_from_this, so a Box
 * must be owned by a shared_ptr, and it then stays alive until they end.
 */
#include "common/box_store/box.hpp"

#include <algorithm>
#include <map>

#include "common/box_store/box_codec.hpp"
#include "common/box_store/box_errors.hpp"
#include "common/box_store/box_file.hpp"
#include "core/async.hpp"
#include "core/log.hpp"

namespace lumarex {

Box::Box(std::string name, std::unique_ptr<BoxFile> file, BoxEntries entries, std::size_t superseded,
         std::optional<std::uint64_t> repairedAt)
    : name_(std::move(name)),
      file_(std::move(file)),
      entries_(std::move(entries)),
      superseded_(superseded),
      repairedAt_(repairedAt) {}

Box::~Box() = default;

// The pointer leads into entries_, so a later change to the key can alter or free what it points
// at; get hands out a copy instead.
const BoxValue* Box::find(const BoxKey& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second.value;
}

std::optional<BoxValue> Box::get(const BoxKey& key) const {
  if (const auto* value = find(key)) return *value;
  return std::nullopt;
}

std::vector<BoxKey> Box::keys() const {
  std::vector<BoxKey> out;
  out.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) out.push_back(key);
  return out;
}

// Walks entries_ in the same order as keys(), so the two lists match index by index as long as no
// change runs between the calls.
std::vector<BoxValue> Box::values() const {
  std::vector<BoxValue> out;
  out.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) out.push_back(entry.value);
  return out;
}

std::uint64_t Box::fileLength() const {
  return file_->end;
}

const std::filesystem::path& Box::dataPath() const {
  return file_->dataPath;
}

// Takes more than 60 superseded frames and more than 0.15 of them per live entry: 61 against 400
// live gives 0.1525 and compacts, 61 against 410 gives 0.149 and does not. The zero check comes
// before the division.
bool Box::shouldCompact(std::size_t superseded, std::size_t live) {
  if (superseded <= 60) return false;
  if (live == 0) return true;
  return static_cast<double>(superseded) / static_cast<double>(live) > 0.15;
}

Task<void> Box::put(BoxKey key, BoxValue value) {
  std::vector<Change> changes;
  changes.push_back(Change{std::move(key), std::move(value)});
  co_await write(std::move(changes));
}

Task<void> Box::putAll(std::vector<std::pair<BoxKey, BoxValue>> entries) {
  std::vector<Change> changes;
  changes.reserve(entries.size());
  for (auto& [key, value] : entries) changes.push_back(Change{std::move(key), std::move(value)});
  co_await write(std::move(changes));
}

Task<void> Box::remove(BoxKey key) {
  std::vector<Change> changes;
  changes.push_back(Change{std::move(key), std::nullopt});
  co_await write(std::move(changes));
}

Task<void> Box::removeAll(std::vector<BoxKey> keys) {
  std::vector<Change> changes;
  changes.reserve(keys.size());
  for (auto& key : keys) changes.push_back(Change{std::move(key), std::nullopt});
  co_await write(std::move(changes));
}

// Changes memory before the file, so readers see the new values while the append is still running;
// a failed append puts the old entries back and rethrows to the caller. A batch goes to the file
// as one buffer.
Task<void> Box::write(std::vector<Change> changes) {
  auto self = shared_from_this();
  // Keys are checked before the turn is taken, so a rejected key leaves memory and file untouched.
  for (const auto& change : changes) boxcodec::checkKey(change.key);
  auto turn = co_await queue_.acquire();
  if (file_->broken) throw BoxBrokenError("box \"" + name_ + "\" cannot be changed after an earlier write failure");

  // Which changes give a frame: a deletion only when its key is present at
  // that point of the batch.
  std::map<BoxKey, bool, BoxKeyLess> presentInBatch;
  // The batch's own earlier changes win over entries_, which is not updated until all frames are
  // built. With "a" absent, the batch put a, remove a, remove a gives two frames: the last removal
  // finds it already gone.
  auto present = [&](const BoxKey& key) {
    auto it = presentInBatch.find(key);
    return it != presentInBatch.end() ? it->second : entries_.count(key) != 0;
  };
  std::vector<const Change*> framed;
  std::vector<std::uint32_t> lengths;
  std::string buffer;
  for (const auto& change : changes) {
    if (!change.value && !present(change.key)) continue;
    const auto before = buffer.size();
    boxcodec::appendFrame(buffer, change.key, change.value);
    framed.push_back(&change);
    lengths.push_back(static_cast<std::uint32_t>(buffer.size() - before));
    presentInBatch[change.key] = change.value.has_value();
  }
  if (framed.empty()) co_return;

  // Memory first, remembering what each frame replaced.
  struct Undo {
    BoxKey key;
    std::optional<BoxEntry> previous;
  };
  std::vector<Undo> undo;
  undo.reserve(framed.size());
  // Frames land one after another from the current end: with the end at 100 and lengths 30 and 25,
  // the offsets are 100 and 130.
  const std::uint64_t start = file_->end;
  std::uint64_t offset = start;
  for (std::size_t i = 0; i < framed.size(); ++i) {
    const Change& change = *framed[i];
    auto it = entries_.find(change.key);
    std::optional<BoxEntry> previous;
    if (it != entries_.end()) {
      // The old entry is moved out, and is overwritten or erased below before anything else can
      // run and see it empty.
      previous = std::move(it->second);
      ++superseded_;
    }
    if (change.value) {
      BoxEntry entry{*change.value, offset, lengths[i]};
      if (it != entries_.end()) {
        it->second = std::move(entry);
      } else {
        entries_.emplace(change.key, std::move(entry));
      }
    } else {
      entries_.erase(it);
    }
    undo.push_back(Undo{change.key, std::move(previous)});
    offset += lengths[i];
  }

  std::exception_ptr error;
  try {
    // Each job lets go of the file before the loop hears it finished, so a
    // box dropped right after its last change has closed its files.
    auto job = [file = file_, bytes = std::move(buffer)]() mutable {
      auto held = std::move(file);
      held->append(bytes);
    };
    co_await onWorker(Lane::io, std::move(job));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // Newest first, because a key may occur twice in a batch: the second put's undo brings back
    // the first put's entry, and the first one's undo then brings back what was there before the
    // batch.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      if (it->previous) {
        entries_.insert_or_assign(it->key, std::move(*it->previous));
        --superseded_;
      } else {
        entries_.erase(it->key);
      }
    }
    std::rethrow_exception(error);
  }
  // This write still holds its turn here, so the compaction cannot touch the file until the write
  // has ended.
  if (shouldCompact(superseded_, entries_.size())) scheduleCompaction();
}

void Box::scheduleCompaction() {
  // One waiting compaction is enough, since it looks at the state anew when its turn comes.
  if (compactionQueued_ || compacting_) return;
  compactionQueued_ = true;
  spawn(compact(), "Box compaction failed");
}

Task<void> Box::compact() {
  auto self = shared_from_this();
  auto turn = co_await queue_.acquire();
  compactionQueued_ = false;
  // Checked again because a clear or other changes may have run while this waited for its turn.
  if (!shouldCompact(superseded_, entries_.size()) || file_->broken) co_return;
  compacting_ = true;

  std::vector<BoxEntry*> live;
  live.reserve(entries_.size());
  for (auto& [key, entry] : entries_) live.push_back(&entry);
  // Sorted by place in the file, not by key, so the frames are handed over in file order and the
  // new offsets below can be summed in that same order.
  std::sort(live.begin(), live.end(), [](const BoxEntry* a, const BoxEntry* b) { return a->offset < b->offset; });
  std::vector<std::pair<std::uint64_t, std::uint32_t>> frames;
  frames.reserve(live.size());
  for (const auto* entry : live) frames.emplace_back(entry->offset, entry->length);

  std::exception_ptr error;
  try {
    auto job = [file = file_, frames = std::move(frames)]() mutable {
      auto held = std::move(file);
      held->compact(frames);
    };
    co_await onWorker(Lane::io, std::move(job));
  } catch (...) {
    error = std::current_exception();
  }
  compacting_ = false;
  if (error) {
    log::failure("Box \"" + name_ + "\" was not compacted", error);
    co_return;
  }
  // The kept frames now lie end to end: lengths 10 and 20, once at 0 and 50, are now at 0 and 10.
  // The pointers in live still hold, as the turn kept other changes out of entries_.
  std::uint64_t offset = 0;
  for (auto* entry : live) {
    entry->offset = offset;
    offset += entry->length;
  }
  superseded_ = 0;
}

Task<std::size_t> Box::clear() {
  auto self = shared_from_this();
  auto turn = co_await queue_.acquire();
  auto job = [file = file_]() mutable {
    auto held = std::move(file);
    held->truncateToEmpty();
  };
  // The file is emptied first; if that throws, the entries in memory stay as they were.
  co_await onWorker(Lane::io, std::move(job));
  const auto removed = entries_.size();
  entries_.clear();
  superseded_ = 0;
  co_return removed;
}

Task<void> Box::whenIdle() {
  auto self = shared_from_this();
  // A compaction queued by the last write takes its turn before this one.
  auto turn = co_await queue_.acquire();
}

}  // namespace lumarex
