#include "platform/SingleInstance.h"

#include <fcntl.h>

#include <utility>

#include "platform/FileLock.h"
#include "platform/Paths.h"

namespace pelvar::platform {
namespace {

// Holds the exclusive lock on the lock file, or nothing.
class FileInstanceLock : public SingleInstanceLock {
 public:
  explicit FileInstanceLock(FileLock lock) : lock_(std::move(lock)) {}

 private:
  FileLock lock_;
};

}  // namespace

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::Acquire(const std::string& name) {
  std::string fileName = name;
  for (char& c : fileName) {
    if (c == '/' || c == '\0')
      c = '_';
  }
  std::string path = (RuntimeFolder() / (fileName + ".lock")).string();
  FileLock lock(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Like a mutex that cannot be created, a lock file that cannot be opened
  // or locked does not stop the program: only a lock held elsewhere does.
  if (!lock.HasFile())
    return std::make_unique<FileInstanceLock>(FileLock());
  switch (lock.TryLock(FileLock::Mode::kExclusive)) {
    case FileLock::Outcome::kLocked:
      return std::make_unique<FileInstanceLock>(std::move(lock));
    case FileLock::Outcome::kBusy:
      return nullptr;
    case FileLock::Outcome::kFailed:
      break;
  }
  return std::make_unique<FileInstanceLock>(FileLock());
}

}  // namespace pelvar::platform
