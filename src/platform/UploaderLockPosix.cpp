#include "platform/UploaderLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "text/Error.h"

namespace pelvar::platform {
namespace {

std::string LockFilePath() {
  return (RegistryFilePath().parent_path() / "uploader.lock").string();
}

[[noreturn]] void Fail(const std::string& path, int error) {
  throw Error("Cannot use the uploader lock '" + path + "': " + std::strerror(error));
}

// The lock file, never through a symlink and never anything but a plain
// file (opening a planted FIFO must not block either). The file holds
// nothing: every account that uploads may open it, read-only if need be,
// as flock works on any descriptor. No file when absent and not to be
// created.
FileLock OpenLockFile(bool create) {
  const std::string path = LockFilePath();
  const int common = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = create ? open(path.c_str(), O_RDWR | O_CREAT | common, 0644) : -1;
  if (fd < 0 && (!create || errno == EACCES || errno == EPERM || errno == EROFS))
    fd = open(path.c_str(), O_RDONLY | common);
  if (fd < 0) {
    if (!create && errno == ENOENT)
      return FileLock();
    if (errno == ELOOP)
      throw Error("The uploader lock '" + path + "' is a symbolic link; it is not used.");
    Fail(path, errno);
  }
  FileLock lock(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0)
    Fail(path, errno);
  if (!S_ISREG(status.st_mode))
    throw Error("The uploader lock '" + path + "' is not a plain file; it is not used.");
  // Readable by every account, whatever the creator's umask.
  if (create && status.st_uid == geteuid() && (status.st_mode & 0444) != 0444)
    fchmod(fd, (status.st_mode & 07777) | 0444);
  return lock;
}

// Locks without waiting; false when another holder has a conflicting lock.
bool TryLock(FileLock& lock, FileLock::Mode mode) {
  switch (lock.TryLock(mode)) {
    case FileLock::Outcome::kLocked:
      return true;
    case FileLock::Outcome::kBusy:
      return false;
    case FileLock::Outcome::kFailed:
      break;
  }
  const int error = errno;
  lock.Close();
  Fail(LockFilePath(), error);
}

class FileUploaderLock : public UploaderLock {
 public:
  explicit FileUploaderLock(FileLock lock) : lock_(std::move(lock)) {}

 private:
  FileLock lock_;
};

}  // namespace

std::unique_ptr<UploaderLock> UploaderLock::TryAcquire() {
  FileLock lock = OpenLockFile(true);
  // A few short tries: UploaderRunning() holds a shared lock for a moment
  // while it asks, and that must not turn an uploader away.
  for (int attempt = 0;; ++attempt) {
    if (TryLock(lock, FileLock::Mode::kExclusive))
      return std::make_unique<FileUploaderLock>(std::move(lock));
    if (attempt == 4)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

bool UploaderLock::UploaderRunning() {
  FileLock lock = OpenLockFile(false);
  if (!lock.HasFile())
    return false;
  return !TryLock(lock, FileLock::Mode::kShared);
}

}  // namespace pelvar::platform
