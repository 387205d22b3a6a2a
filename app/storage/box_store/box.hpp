#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async_queue.hpp"
#include "core/task.hpp"
#include "storage/box_store/box_index.hpp"
#include "storage/box_store/box_value.hpp"

namespace lumarex {

class BoxStore;
struct BoxFile;
struct LoadedBox;

// One open key-value box, backed by an append-only data file. Every live
// frame's bytes stay in memory and a value is decoded when first read, so
// reads never touch the disk. Changes run one at a time
// through the box's queue; their file work happens on a worker thread, so no
// call blocks the loop. Use from the loop's thread only.
class Box : public std::enable_shared_from_this<Box> {
 public:
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  const std::string& name() const { return name_; }

  const BoxValue* find(const BoxKey& key) const;
  std::optional<BoxValue> get(const BoxKey& key) const;

  // An entry's value to be decoded off the loop's thread: what it holds
  // stays valid and unchanged whatever the box does meanwhile, so a large
  // value can be read on a worker.
  class HeldValue {
   public:
    HeldValue(std::shared_ptr<const FrameBlock> block, std::string_view frame, std::shared_ptr<const BoxValue> decoded)
        : block_(std::move(block)), frame_(frame), decoded_(std::move(decoded)) {}
    // Decodes the frame unless the box already had the value; any thread.
    std::shared_ptr<const BoxValue> value() const;

   private:
    std::shared_ptr<const FrameBlock> block_;
    std::string_view frame_;
    std::shared_ptr<const BoxValue> decoded_;
  };
  // None for a key that is not present.
  std::optional<HeldValue> hold(const BoxKey& key) const;
  bool contains(const BoxKey& key) const { return entries_.find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  // In key order: integer keys by value, then text keys by UTF-16 code units.
  std::vector<BoxKey> keys() const;
  std::vector<BoxValue> values() const;
  // In key order.
  const BoxIndex& entries() const { return entries_; }

  // Several pairs become one append to the file. A key or value that the
  // file could not hold is refused with BoxKeyError / BoxValueError before
  // anything changes. When the append fails, memory and file stay as they
  // were and the error reaches the caller.
  Task<void> put(BoxKey key, BoxValue value);
  Task<void> putAll(std::vector<std::pair<BoxKey, BoxValue>> entries);
  // Keys that are not present write nothing.
  Task<void> remove(BoxKey key);
  Task<void> removeAll(std::vector<BoxKey> keys);
  // The pairs put and the keys removed in one append, the pairs first, so a
  // write cut short never leaves the removals without the new values.
  // Like putAll, with the pairs made by `make` on a worker thread once this
  // change's turn has come: a value of megabytes is then neither built nor
  // encoded on the loop's thread, and the change keeps its place among the
  // box's other changes.
  Task<void> putAllMade(std::function<std::vector<std::pair<BoxKey, BoxValue>>()> make);
  Task<void> putAllAndRemove(std::vector<std::pair<BoxKey, BoxValue>> entries, std::vector<BoxKey> keys);
  // Empties the box and its file; answers how many entries it held.
  Task<std::size_t> clear();

  // Completes once every change and compaction queued before it has ended.
  Task<void> whenIdle();

  // Counts the changes of the entries (a write, its undo, a clear): a
  // reader that decoded a value may keep it while the count stays the same.
  std::uint64_t changeCount() const { return changes_; }

  // Frames in the file whose key a later frame replaced or deleted.
  std::size_t supersededCount() const { return superseded_; }
  std::uint64_t fileLength() const;
  // Where the open cut off a damaged tail, if it did.
  std::optional<std::uint64_t> repairedAt() const { return repairedAt_; }
  bool compacting() const { return compacting_; }
  const std::filesystem::path& dataPath() const;

  // The rule after each successful write: more than 60 superseded frames
  // and, while entries remain, more than 0.15 superseded per live entry.
  static bool shouldCompact(std::size_t superseded, std::size_t live);

 private:
  friend class BoxStore;
  struct Change {
    BoxKey key;
    std::optional<BoxValue> value;  // empty: delete
  };

  Box(std::string name, LoadedBox loaded);

  // A batch's frames in one buffer: where each is and which change it is of.
  struct Encoded {
    struct Frame {
      std::size_t start = 0;
      std::uint32_t length = 0;
      std::size_t change = 0;
    };
    std::string buffer;
    std::vector<Frame> frames;
  };

  static Encoded encode(const std::vector<Change>& changes, const std::vector<bool>& framedChanges);
  static bool large(const std::vector<Change>& changes);
  Task<void> write(std::vector<Change> changes);
  // With the box's turn held: the frames into memory, then into the file.
  Task<void> commit(std::vector<Change> changes, Encoded encoded);
  Task<void> compact();
  void scheduleCompaction();

  std::string name_;
  std::shared_ptr<BoxFile> file_;
  // The bytes the entries' frames live in: what the open read, then one
  // block per write, until a compaction copies the live frames into one.
  std::vector<std::shared_ptr<const FrameBlock>> blocks_;
  BoxIndex entries_;
  std::size_t superseded_ = 0;
  std::uint64_t changes_ = 0;
  std::optional<std::uint64_t> repairedAt_;
  bool compacting_ = false;
  bool compactionQueued_ = false;
  AsyncQueue queue_;
};

}  // namespace lumarex
