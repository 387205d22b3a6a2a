/*
 * Keeps a durable record of a move between file systems and uses it to finish that move after an
 * interruption. Writing stores both paths and the source's identity as JSON, then flushes the file
 * and its folder. Settling reads the note back, checks that it belongs where it lies, compares
 * source and copy, and deletes the source only when nothing speaks against it. The note goes last,
 * after the source's deletion is flushed, so that an interruption in between can be settled again.
 */
#include "repositories/albums/move_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "core/files.hpp"
#include "core/log.hpp"
#include "core/own_file.hpp"
#include "core/own_json.hpp"
#include "engine/unique_fd.hpp"
#include "media/library/file_name_fitting.hpp"

namespace lumarex::storage_files {
namespace {

constexpr std::string_view kSuffix = ".lumarex-move-journal";
// A note holds two paths and a few numbers.
constexpr std::size_t kMaxJournalBytes = 64 * 1024;

// "/x/a.jpg" gives "/x", "/a.jpg" gives "/" and a bare "a.jpg" gives ".", so the result can be
// opened as a folder in each case.
std::string folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string nameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Both paths, and what stat said of the source when the note was written; settling uses these
// numbers to tell whether the source is still the same file.
struct Recorded {
  std::string source;
  std::string destination;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
};

std::optional<Recorded> readJournal(const std::string& journal) {
  std::string text;
  try {
    text = readOwnFile(journal, kMaxJournalBytes);
  } catch (const std::exception& error) {
    log::warning("Move note not readable: " + journal + ": " + error.what());
    return std::nullopt;
  }
  const auto json = parseOwnJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  // A missing field and one of the wrong type both throw a json exception, so a note is taken
  // whole or not at all.
  try {
    Recorded r;
    r.source = json->at("source").get<std::string>();
    r.destination = json->at("destination").get<std::string>();
    r.device = json->at("device").get<std::uint64_t>();
    r.inode = json->at("inode").get<std::uint64_t>();
    r.size = json->at("size").get<std::int64_t>();
    r.modifiedSeconds = json->at("modifiedSeconds").get<std::int64_t>();
    r.modifiedNanoseconds = json->at("modifiedNanoseconds").get<std::int64_t>();
    if (r.source.empty() || r.destination.empty()) return std::nullopt;
    return r;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Compares block by block. A file that cannot be opened or read counts as different, which makes
// the caller keep both.
bool sameBytes(const std::string& a, const std::string& b) {
  UniqueFd first(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  UniqueFd second(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!first || !second) return false;
  std::string left(1 << 16, '\0');
  std::string right(1 << 16, '\0');
  for (;;) {
    const ssize_t got = ::read(first.get(), left.data(), left.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    std::size_t have = 0;
    // One read may return less than asked for, so the second file is read until it has matched the
    // length of the first file's block. Reaching its end early means it is shorter.
    while (have < static_cast<std::size_t>(got)) {
      const ssize_t more = ::read(second.get(), right.data() + have, static_cast<std::size_t>(got) - have);
      if (more < 0 && errno == EINTR) continue;
      if (more <= 0) return false;
      have += static_cast<std::size_t>(more);
    }
    if (std::memcmp(left.data(), right.data(), have) != 0) return false;
    // The first file is at its end; the files are equal only if the second has no byte left
    // either.
    if (got == 0) {
      char extra = 0;
      return ::read(second.get(), &extra, 1) == 0;
    }
  }
}

// Compares device and inode instead of text, so two spellings of one folder match. A folder that
// cannot be examined matches nothing.
bool sameFolder(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// A note already gone counts as removed. A failed flush is only logged: should the note come back
// after a finished move, settling it finds the copy alone and removes it again.
void removeJournal(const std::string& journal) {
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
    log::warning("Move note not removed: " + journal + ": " + std::strerror(errno));
    return;
  }
  try {
    files::syncDirectory(folderOf(journal));
  } catch (const std::exception& error) {
    log::debug(std::string("Folder not flushed after a move note: ") + error.what());
  }
}

}  // namespace

std::string moveJournalFor(std::string_view destination) {
  return folderOf(destination) + "/" + fittedFileName("." + nameOf(destination), kSuffix);
}

// The length check asks for at least one character between the leading dot and the suffix.
bool isMoveJournalName(std::string_view name) {
  return name.size() > kSuffix.size() + 1 && name.starts_with('.') && name.ends_with(kSuffix);
}

void writeMoveJournal(const std::string& journal, const std::string& source, const std::string& destination,
                      const struct stat& sourceInfo) {
  const nlohmann::json note = {
      {"source", source},
      {"destination", destination},
      {"device", static_cast<std::uint64_t>(sourceInfo.st_dev)},
      {"inode", static_cast<std::uint64_t>(sourceInfo.st_ino)},
      {"size", static_cast<std::int64_t>(sourceInfo.st_size)},
      {"modifiedSeconds", static_cast<std::int64_t>(sourceInfo.st_mtim.tv_sec)},
      {"modifiedNanoseconds", static_cast<std::int64_t>(sourceInfo.st_mtim.tv_nsec)},
  };
  // Written in place: the name is already at the limit a temporary
  // sibling would pass, and a note cut short by a crash was written before
  // anything was put in place, so the next start may simply drop it.
  UniqueFd out(::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out) throw std::system_error(errno, std::generic_category(), "Cannot create " + journal);
  files::writeAll(out.get(), note.dump(), journal);
  // The file is flushed before its folder: the folder entry makes the note findable, and by then
  // its content must be on disk.
  if (::fsync(out.get()) != 0) throw std::system_error(errno, std::generic_category(), "Cannot flush " + journal);
  if (out.close() != 0) throw std::system_error(errno, std::generic_category(), "Cannot close " + journal);
  files::syncDirectory(folderOf(journal));
}

namespace {

// Works out the note's name from the recorded destination and expects the name it really has, in
// the same folder. A note copied or moved elsewhere fails this and cannot cause a deletion.
bool namesThisNote(const Recorded& recorded, const std::string& journal) {
  return nameOf(moveJournalFor(recorded.destination)) == nameOf(journal) &&
         sameFolder(folderOf(recorded.destination), folderOf(journal));
}

}  // namespace

MoveJournalOutcome settleMoveJournal(const std::string& journal) {
  const auto recorded = readJournal(journal);
  if (!recorded) {
    // A note is whole on disk before the copy is put in place: one that
    // does not read was cut short before anything moved.
    log::warning("Move note dropped: cannot read " + journal);
    removeJournal(journal);
    return MoveJournalOutcome::keptBoth;
  }
  struct stat source {};
  struct stat copy {};
  // lstat does not follow links, so a symbolic link at either path counts as no file there.
  const bool haveSource = ::lstat(recorded->source.c_str(), &source) == 0 && S_ISREG(source.st_mode);
  const bool haveCopy = ::lstat(recorded->destination.c_str(), &copy) == 0 && S_ISREG(copy.st_mode);
  // The note is kept next to the copy; one naming another folder's file
  // is not ours.
  if (!namesThisNote(*recorded, journal)) {
    log::warning("Move note kept: " + journal + " names a file in another folder");
    return MoveJournalOutcome::keptBoth;
  }
  // Stands when at least one of the two files is missing; the note is then removed and nothing
  // else is touched.
  MoveJournalOutcome outcome = MoveJournalOutcome::nothingLeft;
  if (haveSource && haveCopy) {
    const bool sourceUnchanged =
        static_cast<std::uint64_t>(source.st_dev) == recorded->device &&
        static_cast<std::uint64_t>(source.st_ino) == recorded->inode && source.st_size == recorded->size &&
        source.st_mtim.tv_sec == recorded->modifiedSeconds && source.st_mtim.tv_nsec == recorded->modifiedNanoseconds;
    // Cheapest checks first: the contents are read only when identity, times and sizes already
    // agree.
    if (sourceUnchanged && copy.st_size == source.st_size && sameBytes(recorded->source, recorded->destination)) {
      if (::unlink(recorded->source.c_str()) != 0 && errno != ENOENT) {
        log::warning("Move not finished: cannot delete " + recorded->source + ": " + std::strerror(errno));
        // Returns without removing the note, so the deletion can be tried again when the note is
        // next settled.
        return MoveJournalOutcome::keptBoth;
      }
      try {
        // Must come before the note is removed. Otherwise a crash could bring the source's folder
        // entry back with no note left to explain the second copy.
        files::syncDirectory(folderOf(recorded->source));
      } catch (const std::exception& error) {
        log::warning(std::string("Move finished but its folder was not flushed: ") + error.what());
        return MoveJournalOutcome::keptBoth;
      }
      log::message("Finished a move cut short: " + recorded->source + " -> " + recorded->destination);
      outcome = MoveJournalOutcome::finished;
    } else {
      log::warning("Move cut short left two different files; both kept: " + recorded->source + ", " +
                   recorded->destination);
      outcome = MoveJournalOutcome::keptBoth;
    }
  }
  // Also reached when the two files differ, so that case is reported once and not settled again.
  removeJournal(journal);
  return outcome;
}

}  // namespace lumarex::storage_files
