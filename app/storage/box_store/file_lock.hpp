#pragma once

namespace lumarex {

// Takes an exclusive advisory lock on the open file without waiting, for as
// long as the descriptor stays open. Answers 0, or the errno of the failure:
// EWOULDBLOCK means another holder has it; anything else means the file
// system could not lock at all.
int lockExclusiveNow(int fd);

// Replaces the lock call, for tests that play a file system without lock
// support; null restores the real one.
void setFileLockForTesting(int (*lock)(int fd));

}  // namespace lumarex
