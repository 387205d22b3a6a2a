/*
 * Keeps a key-value box in memory and mirrors its changes to an append-only file. Reads go to the
 * index, whose entries view frame bytes held in blocks_. The put and remove calls become lists of
 * changes that write encodes; it and putAllMade pass the frames to commit, which updates memory,
 * appends on the io lane and undoes the memory part if that fails. commit may queue compact, which
 * reduces file and memory to the live frames. Each of these holds a turn of queue_ across its
 * worker jobs, which keeps entries_, blocks_ and file_ in step.
 */
#include "storage/box_store/box.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "core/async.hpp"
#include "core/log.hpp"
#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/box_errors.hpp"
#include "storage/box_store/box_file.hpp"

namespace lumarex {

Box::Box(std::string name, LoadedBox loaded)
    : name_(std::move(name)),
      file_(std::move(loaded.file)),
      entries_(std::move(loaded.index)),
      superseded_(loaded.superseded),
      repairedAt_(loaded.repairedAt) {
  if (loaded.bytes) blocks_.push_back(std::move(loaded.bytes));
}

Box::~Box() = default;

const BoxValue* Box::find(const BoxKey& key) const {
  const auto* entry = entries_.find(key);
  return entry ? &entry->value() : nullptr;
}

std::optional<BoxValue> Box::get(const BoxKey& key) const {
  if (const auto* entry = entries_.find(key)) return entry->copyValue();
  return std::nullopt;
}

// A value already decoded is shared as it is. Otherwise the block around the frame is shared,
// which keeps the bytes alive even after compact or clear drops that block from blocks_.
std::optional<Box::HeldValue> Box::hold(const BoxKey& key) const {
  const auto* entry = entries_.find(key);
  if (!entry) return std::nullopt;
  if (auto decoded = entry->decodedValue()) return HeldValue(nullptr, {}, std::move(decoded));
  const std::string_view frame = entry->frame();
  for (const auto& block : blocks_) {
    const char* begin = block->data();
    if (frame.data() >= begin && frame.data() + frame.size() <= begin + block->size()) {
      return HeldValue(block, frame, nullptr);
    }
  }
  // A frame outside every block cannot be held; hand over a decoded copy.
  return HeldValue(nullptr, {}, std::make_shared<const BoxValue>(entry->copyValue()));
}

std::shared_ptr<const BoxValue> Box::HeldValue::value() const {
  if (decoded_) return decoded_;
  auto value = boxcodec::decodeFrameValue(frame_);
  return std::make_shared<const BoxValue>(value ? std::move(*value) : BoxValue());
}

std::vector<BoxKey> Box::keys() const {
  std::vector<BoxKey> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.key());
  return out;
}

std::vector<BoxValue> Box::values() const {
  std::vector<BoxValue> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.copyValue());
  return out;
}

std::uint64_t Box::fileLength() const {
  return file_->end;
}

const std::filesystem::path& Box::dataPath() const {
  return file_->dataPath;
}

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

// A key that is both put and removed ends up absent, since the removal is the later frame and
// commit points each key at its last one.
Task<void> Box::putAllAndRemove(std::vector<std::pair<BoxKey, BoxValue>> entries, std::vector<BoxKey> keys) {
  std::vector<Change> changes;
  changes.reserve(entries.size() + keys.size());
  for (auto& [key, value] : entries) changes.push_back(Change{std::move(key), std::move(value)});
  for (auto& key : keys) changes.push_back(Change{std::move(key), std::nullopt});
  co_await write(std::move(changes));
}

namespace {

// Values with more nodes than this are encoded on a worker.
constexpr std::size_t kLargeWrite = 2048;

// How many lists, maps and list or map elements the changes hold, counted
// up to `limit`.
std::size_t nodeCount(const BoxValue& value, std::size_t limit) {
  // A scalar counts one, and so does a long text or byte list whatever its size. A map of three
  // scalars gives 1 + 3 * 2 = 7. The result may pass `limit`, because a text list adds all its
  // items at once.
  std::size_t count = 1;
  if (const auto* list = value.getIf<BoxList>()) {
    for (const auto& item : list->items) {
      if (count >= limit) break;
      count += nodeCount(item, limit - count);
    }
  } else if (const auto* map = value.getIf<BoxMap>()) {
    for (const auto& [key, item] : map->entries) {
      if (count >= limit) break;
      count += 1 + nodeCount(item, limit - count);
    }
  } else if (const auto* texts = value.getIf<BoxTextList>()) {
    count += texts->items.size();
  }
  return count;
}

}  // namespace

Box::Encoded Box::encode(const std::vector<Change>& changes, const std::vector<bool>& framedChanges) {
  Encoded encoded;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!framedChanges[i]) continue;
    const auto before = encoded.buffer.size();
    boxcodec::appendFrame(encoded.buffer, changes[i].key, changes[i].value);
    encoded.frames.push_back(Encoded::Frame{before, static_cast<std::uint32_t>(encoded.buffer.size() - before), i});
  }
  return encoded;
}

bool Box::large(const std::vector<Change>& changes) {
  std::size_t count = 0;
  for (const auto& change : changes) {
    if (change.value) count += nodeCount(*change.value, kLargeWrite - count);
    // Stopping here also keeps the subtraction above from wrapping on the next round. Exactly 2048
    // nodes already count as large, and deletions add nothing.
    if (count >= kLargeWrite) return true;
  }
  return false;
}

Task<void> Box::write(std::vector<Change> changes) {
  // Holds the box through the suspensions below, even if the caller drops its last pointer
  // meanwhile.
  auto self = shared_from_this();
  for (const auto& change : changes) boxcodec::checkKey(change.key);
  auto turn = co_await queue_.acquire();
  // Tested only once the turn has come, since a change queued earlier may be the one that broke
  // the file.
  if (file_->broken) throw BoxBrokenError("box \"" + name_ + "\" cannot be changed after an earlier write failure");

  // Which changes give a frame: a deletion only when its key is present at
  // that point of the batch.
  std::vector<bool> framedChanges(changes.size(), false);
  std::map<BoxKey, bool, BoxKeyLess> liveInBatch;
  // With "a" absent, the batch remove, put, remove of "a" frames only the last two: the first
  // finds nothing to delete, the put marks the key live, and the last removal then has something
  // to delete.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& change = changes[i];
    auto seen = liveInBatch.find(change.key);
    const bool present = seen != liveInBatch.end() ? seen->second : entries_.find(change.key) != nullptr;
    if (!change.value && !present) continue;
    framedChanges[i] = true;
    liveInBatch.insert_or_assign(change.key, change.value.has_value());
  }
  if (std::find(framedChanges.begin(), framedChanges.end(), true) == framedChanges.end()) co_return;

  // A large value is encoded off the loop's thread; the box's turn is held,
  // so nothing changes the entries meanwhile.
  Encoded encoded;
  if (large(changes)) {
    // The changes travel into the job and back, because commit still needs their keys and values.
    // An encoding error leaves here before memory or file is touched.
    auto job = [changes = std::move(changes), framedChanges]() mutable {
      auto made = encode(changes, framedChanges);
      return std::pair(std::move(changes), std::move(made));
    };
    std::tie(changes, encoded) = co_await onWorker(std::move(job));
  } else {
    encoded = encode(changes, framedChanges);
  }
  co_await commit(std::move(changes), std::move(encoded));
}

Task<void> Box::putAllMade(std::function<std::vector<std::pair<BoxKey, BoxValue>>()> make) {
  auto self = shared_from_this();
  auto turn = co_await queue_.acquire();
  if (file_->broken) throw BoxBrokenError("box \"" + name_ + "\" cannot be changed after an earlier write failure");
  // `make` runs with the box's turn held and off the loop's thread, so it must neither use the box
  // nor wait for another of its changes. Each change carries a value, so all of them get a frame.
  auto job = [make = std::move(make)]() {
    std::vector<Change> changes;
    for (auto& [key, value] : make()) {
      boxcodec::checkKey(key);
      changes.push_back(Change{std::move(key), std::move(value)});
    }
    auto made = encode(changes, std::vector<bool>(changes.size(), true));
    return std::pair(std::move(changes), std::move(made));
  };
  auto [changes, encoded] = co_await onWorker(std::move(job));
  if (changes.empty()) co_return;
  co_await commit(std::move(changes), std::move(encoded));
}

Task<void> Box::commit(std::vector<Change> changes, Encoded encoded) {
  // Each frame that meets its key present supersedes what was there.
  std::map<BoxKey, std::size_t, BoxKeyLess> lastFrame;  // into `encoded.frames`
  std::size_t superseded = 0;
  // Counts within the batch too: two puts of an absent key add 1, because the second replaces the
  // first. A put after a deletion adds nothing.
  for (std::size_t f = 0; f < encoded.frames.size(); ++f) {
    const Change& change = changes[encoded.frames[f].change];
    auto last = lastFrame.find(change.key);
    const bool present = last != lastFrame.end() ? changes[encoded.frames[last->second].change].value.has_value()
                                                 : entries_.find(change.key) != nullptr;
    if (present) ++superseded;
    lastFrame.insert_or_assign(change.key, f);
  }

  // Memory first: the frames' bytes become a block of the box, and each key
  // points at its last frame, keeping the value that was put.
  auto block = std::make_shared<const FrameBlock>(std::move(encoded.buffer));
  // Where the append is to start; the held turn keeps the end from moving. With the end at 100, a
  // frame at 20 in the buffer gets offset 120.
  const std::uint64_t start = file_->end;
  std::vector<BoxIndex::Change> updates;
  updates.reserve(lastFrame.size());
  for (auto& [key, index] : lastFrame) {
    const Encoded::Frame& frame = encoded.frames[index];
    Change& change = changes[frame.change];
    BoxEntry entry(block->view().substr(frame.start, frame.length), start + frame.start);
    const bool live = change.value.has_value();
    if (live) entry.keepValue(std::move(*change.value));
    updates.push_back(BoxIndex::Change{std::move(entry), live});
  }
  auto undo = entries_.apply(std::move(updates));
  ++changes_;
  superseded_ += superseded;
  blocks_.push_back(block);

  std::exception_ptr error;
  try {
    // Each job lets go of the file before the loop hears it finished, so a
    // box dropped right after its last change has closed its files.
    auto job = [file = file_, bytes = block]() mutable {
      auto held = std::move(file);
      held->append(bytes->view());
    };
    co_await onWorker(Lane::io, std::move(job));
  } catch (...) {
    error = std::current_exception();
  }
  // The index goes back first, so no entry still views the block when it is dropped. That block is
  // the last one, as the held turn lets nothing else add any. changes_ rises again because a
  // reader may have decoded the values now withdrawn.
  if (error) {
    entries_.apply(std::move(undo));
    ++changes_;
    superseded_ -= superseded;
    blocks_.pop_back();
    std::rethrow_exception(error);
  }
  if (shouldCompact(superseded_, entries_.size())) scheduleCompaction();
}

void Box::scheduleCompaction() {
  if (compactionQueued_ || compacting_) return;
  compactionQueued_ = true;
  spawn(compact(), "Box compaction failed");
}

Task<void> Box::compact() {
  auto self = shared_from_this();
  auto turn = co_await queue_.acquire();
  // Cleared before the check so that later writes can queue another run. The rule is tested again
  // because a clear may have emptied the box while this waited.
  compactionQueued_ = false;
  if (!shouldCompact(superseded_, entries_.size()) || file_->broken) co_return;
  compacting_ = true;

  auto live = entries_.inFileOrder();
  std::vector<std::pair<std::uint64_t, std::uint32_t>> frames;
  std::vector<std::string_view> bytes;
  frames.reserve(live.size());
  bytes.reserve(live.size());
  for (const auto* entry : live) {
    frames.emplace_back(entry->offset, entry->length);
    bytes.push_back(entry->frame());
  }

  std::exception_ptr error;
  std::shared_ptr<const FrameBlock> block;
  try {
    // The blocks stay alive and unchanged while the box's turn is held; the
    // live frames are copied into one, in the compacted file's order, so the
    // blocks of superseded frames can go.
    auto job = [file = file_, frames = std::move(frames), bytes = std::move(bytes)]() mutable {
      auto held = std::move(file);
      std::size_t total = 0;
      for (auto frame : bytes) total += frame.size();
      // The copy is made before the file is rewritten, so running out of memory here leaves the
      // file as it was.
      auto copy = std::make_shared<FrameBlock>(total);
      char* at = copy->data();
      for (auto frame : bytes) at = std::copy(frame.begin(), frame.end(), at);
      held->compact(frames);
      return std::shared_ptr<const FrameBlock>(std::move(copy));
    };
    block = co_await onWorker(Lane::io, std::move(job));
  } catch (...) {
    error = std::current_exception();
  }
  compacting_ = false;
  // The entries still view the old blocks and superseded_ is unchanged, so reads go on as before
  // and a later write can schedule another try.
  if (error) {
    log::failure("Box \"" + name_ + "\" was not compacted", error);
    co_return;
  }
  // Live frames of 30, 12 and 50 bytes move to offsets 0, 30 and 42, in file and block alike. Each
  // entry has to point into the new block before the old ones are let go.
  std::uint64_t offset = 0;
  for (auto* entry : live) {
    BoxIndex::relocate(*entry, block->data() + offset, offset);
    offset += entry->length;
  }
  blocks_.clear();
  blocks_.push_back(std::move(block));
  superseded_ = 0;
}

Task<std::size_t> Box::clear() {
  auto self = shared_from_this();
  auto turn = co_await queue_.acquire();
  // The file goes first here, unlike in commit: if truncating fails, the error leaves before the
  // entries in memory are touched.
  auto job = [file = file_]() mutable {
    auto held = std::move(file);
    held->truncateToEmpty();
  };
  co_await onWorker(Lane::io, std::move(job));
  const auto removed = entries_.size();
  entries_.clear();
  ++changes_;
  blocks_.clear();
  superseded_ = 0;
  co_return removed;
}

Task<void> Box::whenIdle() {
  auto self = shared_from_this();
  // A compaction queued by the last write takes its turn before this one.
  auto turn = co_await queue_.acquire();
}

}  // namespace lumarex
