#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/FileRegistry.h"
#include "platform/Paths.h"
#include "platform/RegeditText.h"
#include "platform/Registry.h"
#include "text/Error.h"

namespace pelvar::platform {
namespace {

namespace fs = std::filesystem;

using file_registry::FullKeyName;
using file_registry::KeyExists;
using file_registry::Keys;
using file_registry::KeyValues;
using file_registry::QueryValue;
using file_registry::RemoveValue;
using file_registry::SetValue;
using file_registry::ValidValueName;

std::string ErrnoText() {
  return std::strerror(errno);
}

[[noreturn]] void RefuseNonFile(const std::string& path) {
  throw Error("'" + path + "' is not a regular file; nothing is written through it.");
}

// The whole file; an absent file is an empty registry. A link in its place
// is refused: the file holds secrets and is only ever replaced, never
// written through a link.
Keys LoadKeys(const std::string& filePath) {
  int fd = open(filePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      return {};
    if (errno == ELOOP)
      throw Error(SymbolicLinkRefusal(filePath));
    throw Error("Cannot read registry file '" + filePath + "': " + ErrnoText());
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    RefuseNonFile(filePath);
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      std::string why = ErrnoText();
      close(fd);
      throw Error("Cannot read registry file '" + filePath + "': " + why);
    }
    if (n == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return ParseRegeditText(bytes, filePath);
}

bool CanRead(const std::string& filePath) {
  return access(filePath.c_str(), R_OK) == 0 || errno == ENOENT;
}

// Replacing the file needs a writable file and folder; when the folder does
// not exist yet, the nearest existing folder above it must let us create it.
bool CanWrite(const std::string& filePath) {
  fs::path folder = fs::path(filePath).parent_path();
  if (folder.empty())
    folder = ".";
  if (access(filePath.c_str(), W_OK) != 0 && errno != ENOENT)
    return false;
  std::error_code ec;
  while (!fs::exists(folder, ec)) {
    if (!folder.has_parent_path() || folder.parent_path() == folder)
      return false;
    folder = folder.parent_path();
  }
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// The lock file, opened without following a link and created 0640 in the
// folder's group; -1 when it cannot be opened. Reading is enough to lock.
int OpenLockFile(const std::string& path) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0640);
  bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST)
    fd = open(path.c_str(), flags);
  if (fd < 0) {
    if (errno == ELOOP)
      throw Error(SymbolicLinkRefusal(path));
    return -1;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    RefuseNonFile(path);
  }
  struct stat folder {};
  std::string folderPath = fs::path(path).parent_path().string();
  if (created && stat(folderPath.empty() ? "." : folderPath.c_str(), &folder) == 0)
    (void)fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
  return fd;
}

// The writers' lock on path, held while the result lives; it holds no
// file when the lock cannot be had.
FileLock LockWriters(const std::string& path) {
  FileLock lock(OpenLockFile(path));
  if (lock.HasFile() && !lock.Lock(FileLock::Mode::kExclusive))
    lock.Close();
  return lock;
}

// Applies change to the file's current keys under the writers' lock and
// writes the result. False when change declines (nothing is written) or the
// file cannot be replaced; throws Error when the file is malformed or a
// link stands in place of the file or its lock.
bool Mutate(const std::string& filePath, const std::function<bool(Keys&)>& change) {
  std::error_code ec;
  fs::path folder = fs::path(filePath).parent_path();
  if (!folder.empty())
    fs::create_directories(folder, ec);
  if (ec)
    return false;
  FileLock lock = LockWriters(filePath + ".lock");
  if (!lock.HasFile())
    return false;
  Keys keys = LoadKeys(filePath);
  if (!change(keys))
    return false;
  return ReplaceFileAtomically(filePath, FormatRegeditText(keys), FileAccess::kPrivate);
}

class FileKey : public RegistryKey {
 public:
  FileKey(std::string filePath, std::string name, RegAccess access)
      : filePath_(std::move(filePath)), name_(std::move(name)), access_(access) {}

  std::optional<RegValue> Query(const std::string& name) override {
    return QueryValue(LoadKeys(filePath_), name_, name);
  }

  bool Set(const std::string& name, const RegValue& value) override {
    if (access_ != RegAccess::kFull || !ValidValueName(name))
      return false;
    return Mutate(filePath_, [&](Keys& keys) {
      SetValue(keys, name_, name, value);
      return true;
    });
  }

  bool Remove(const std::string& name) override {
    if (access_ != RegAccess::kFull)
      return false;
    return Mutate(filePath_, [&](Keys& keys) { return RemoveValue(keys, name_, name); });
  }

  std::vector<std::pair<std::string, RegValue>> Values() override {
    return KeyValues(LoadKeys(filePath_), name_);
  }

 private:
  std::string filePath_;
  std::string name_;
  RegAccess access_;
};

// Registry::Machine(): the file under whatever the prefix is at each Open.
class MachineRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> Open(const std::string& path, RegAccess access,
                                    bool create) override {
    FileRegistry file(RegistryFilePath().string());
    return file.Open(path, access, create);
  }
};

}  // namespace

Registry& Registry::Machine() {
  static MachineRegistry machine;
  return machine;
}

FileRegistry::FileRegistry(std::string filePath) : filePath_(std::move(filePath)) {}

std::unique_ptr<RegistryKey> FileRegistry::Open(const std::string& path, RegAccess access,
                                                bool create) {
  std::optional<std::string> name = FullKeyName(path);
  if (!name)
    return nullptr;
  if (!(access == RegAccess::kFull ? CanWrite(filePath_) : CanRead(filePath_)))
    return nullptr;
  if (!KeyExists(LoadKeys(filePath_), *name)) {
    if (!create || access != RegAccess::kFull)
      return nullptr;
    bool created = Mutate(filePath_, [&](Keys& keys) {
      if (KeyExists(keys, *name))
        return false;  // another writer was first
      keys.push_back({*name, {}});
      return true;
    });
    if (!created && !KeyExists(LoadKeys(filePath_), *name))
      return nullptr;
  }
  return std::make_unique<FileKey>(filePath_, *name, access);
}

}  // namespace pelvar::platform
