/*
 * Wraps flock on a descriptor the object owns, and closing that descriptor is the only way its
 * lock is released.
 */
#include "platform/FileLock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace pelvar::platform {
namespace {

int Operation(FileLock::Mode mode) {
  return mode == FileLock::Mode::kShared ? LOCK_SH : LOCK_EX;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The file held before is closed first, which gives up its lock.
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::Outcome FileLock::TryLock(Mode mode) {
  while (flock(fd_, Operation(mode) | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    // EWOULDBLOCK means a conflicting holder; any other errno is kFailed.
    return errno == EWOULDBLOCK ? Outcome::kBusy : Outcome::kFailed;
  }
  return Outcome::kLocked;
}

bool FileLock::Lock(Mode mode) {
  while (flock(fd_, Operation(mode)) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

void FileLock::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

}  // namespace pelvar::platform
