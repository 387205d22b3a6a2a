#include "storage/instance/app_instance_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/own_file.hpp"
#include "storage/box_store/file_lock.hpp"

namespace lumarex {
namespace {

struct LockOutcome {
  bool answer = false;
  int fd = -1;  // kept open while the lock is held
};

LockOutcome lockFile(const std::filesystem::path& supportDirectory) {
  const auto path = supportDirectory / AppInstanceLock::kFileName;
  try {
    files::ensurePrivateDirectory(supportDirectory);
  } catch (const std::exception& e) {
    log::warning(std::string("Instance lock not taken, running as the owner: ") + e.what());
    return {true, -1};
  }
  int fd = -1;
  try {
    // Never a link (nor a file made at its target) and never a wait on a FIFO.
    fd = openOwnFileForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  } catch (const OwnFileError& e) {
    log::warning(std::string("Instance lock not taken, running as the owner: ") + e.what());
    return {true, -1};
  }
  const int err = lockExclusiveNow(fd);
  if (err == EWOULDBLOCK) {
    ::close(fd);
    return {false, -1};
  }
  if (err != 0) {
    // No lock support here (or another lock failure): only "would block"
    // means another process owns the library.
    log::warning("Instance lock not taken, running as the owner: cannot lock " + path.string() + ": " +
                 std::generic_category().message(err));
  }
  return {true, fd};
}

}  // namespace

AppInstanceLock::~AppInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

Task<bool> AppInstanceLock::tryLock(std::filesystem::path supportDirectory) {
  if (held_) co_return true;
  auto job = [supportDirectory] { return lockFile(supportDirectory); };
  const LockOutcome outcome = co_await onWorker(Lane::io, std::move(job));
  if (outcome.answer && !held_) {
    held_ = true;
    fd_ = outcome.fd;
  } else if (outcome.fd >= 0) {
    ::close(outcome.fd);
  }
  co_return outcome.answer;
}

Task<bool> AppInstanceLock::acquire(std::filesystem::path supportDirectory) {
  const bool answer = co_await tryLock(std::move(supportDirectory));
  attempted_ = true;
  acquired_ = answer;
  co_return answer;
}

}  // namespace lumarex
