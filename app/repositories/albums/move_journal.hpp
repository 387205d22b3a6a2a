#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

// A note kept beside a file being moved across file systems, from just
// before its copy is put in place until the source is deleted. A run cut
// short between those two steps leaves the photo in both folders and this
// note beside the copy; the next start reads it and finishes the move, so
// the photo ends in exactly one place.
namespace lumarex::storage_files {

// "." + the destination's name + ".lumarex-move-journal", beside it; the
// name is cut on whole characters to stay within 255 bytes.
std::string moveJournalFor(std::string_view destination);

// True for the names moveJournalFor gives.
bool isMoveJournalName(std::string_view name);

// Writes and flushes (file and folder) the note that `source`, as
// `sourceInfo` describes it, is being moved to `destination`. Throws
// std::system_error when it cannot.
void writeMoveJournal(const std::string& journal, const std::string& source, const std::string& destination,
                      const struct stat& sourceInfo);

// What the next start did with a note a cut-short move left.
enum class MoveJournalOutcome {
  // The copy was in place and whole, the source unchanged: the source is
  // deleted now.
  finished,
  // Only one of the two is there (the copy never got into place, or the
  // source was already gone): nothing to do.
  nothingLeft,
  // Both are there but they differ, or the note cannot be read: both stay.
  keptBoth,
};

// Settles the move the note at `journal` recorded, then deletes the note.
// Never deletes anything but a source whose copy is in place with the same
// bytes, and the note.
MoveJournalOutcome settleMoveJournal(const std::string& journal);

}  // namespace lumarex::storage_files
