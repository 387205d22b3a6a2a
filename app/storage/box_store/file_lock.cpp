/*
 * Tries flock without blocking, repeating it only when a signal interrupts the call, unless a test
 * has installed a replacement, whose result is returned unchanged.
 */
#include "storage/box_store/file_lock.hpp"

#include <sys/file.h>

#include <atomic>
#include <cerrno>

namespace lumarex {
namespace {

std::atomic<int (*)(int)> replacement{nullptr};

}  // namespace

int lockExclusiveNow(int fd) {
  if (auto* lock = replacement.load()) return lock(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void setFileLockForTesting(int (*lock)(int fd)) {
  replacement.store(lock);
}

}  // namespace lumarex
