#pragma once

namespace pelvar::platform {

// An advisory lock (flock) on an open lock file, for the POSIX backends of
// the single instance, the uploader lock and the file registry; Windows has
// its own primitives for each. The lock belongs to the open file: the system
// releases it when the file is closed, also when the process ends in any
// way. Opening the file stays with each user, whose rules differ.
class FileLock {
 public:
  enum class Mode { kShared, kExclusive };
  enum class Outcome {
    kLocked,
    kBusy,    // another holder has a conflicting lock
    kFailed,  // errno tells why; the file is still open
  };

  FileLock() = default;  // holds no file
  // Takes over an open descriptor (or -1: no file).
  explicit FileLock(int descriptor) : fd_(descriptor) {}
  ~FileLock() { Close(); }
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool HasFile() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Locks without waiting (interrupted calls are repeated).
  Outcome TryLock(Mode mode);
  // Waits for the lock; false (errno set) when it cannot be had at all.
  bool Lock(Mode mode);
  // Closes the file, which gives up its lock.
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace pelvar::platform
