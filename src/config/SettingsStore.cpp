/*
 * Keeps the client's settings in the given registry through at most one open key, key_ with its
 * path openPath_, which the Read and Write methods act on. ReadInto and WriteFrom choose the text,
 * number or flag access from a Setting row and reach the form's field through its member pointers.
 * The self-contained loads build a second store on the same registry, so the caller's open key
 * stays as it was, and they close their own key on every way out.
 */
#include "config/SettingsStore.h"

#include "platform/Autostart.h"
#include "text/Error.h"
#include "text/Regional.h"

namespace pelvar::config {
namespace {

constexpr const char* kInvalidType = "Invalid data type for '%s'";
constexpr const char* kFailedGet = "Failed to get data for '%s'";
constexpr const char* kFailedSet = "Failed to set data for '%s'";

[[noreturn]] void Fail(const char* pattern, const std::string& name) {
  throw Error(FormatMessage(pattern, name));
}

// Both plain and expandable strings count as text; any other type makes ReadText fail.
bool IsText(platform::RegType type) {
  return type == platform::RegType::kSz || type == platform::RegType::kExpandSz;
}

// Closes the store's key on every way out of a self-contained operation.
class KeyCloser {
 public:
  explicit KeyCloser(SettingsStore& store) : store_(store) {}
  ~KeyCloser() { store_.CloseSettingsKey(); }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

 private:
  SettingsStore& store_;
};

}  // namespace

SettingsStore::SettingsStore(platform::Registry& registry) : registry_(registry) {}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::SettingsKeyExists() {
  return registry_.Open(kSettingsKeyPath, platform::RegAccess::kRead, false) != nullptr;
}

// For example, with A\B open, C gives A\B\C, an empty path reopens A\B with full rights, and \C
// gives C from the root.
bool SettingsStore::OpenSettingsKey(bool create, const std::string& path) {
  std::string fullPath;
  if (!path.empty() && path.front() == '\\') {
    fullPath = path.substr(1);
  } else if (key_ != nullptr && !path.empty()) {
    fullPath = openPath_ + "\\" + path;
  } else if (key_ != nullptr) {
    fullPath = openPath_;
  } else {
    fullPath = path;
  }
  // The full path is worked out before this close because it reads openPath_, which the close
  // clears.
  CloseSettingsKey();
  key_ = registry_.Open(fullPath, platform::RegAccess::kFull, create);
  // Only a successful open records its path, so after a failure key_ is null and openPath_ is
  // empty.
  if (key_ != nullptr)
    openPath_ = fullPath;
  return key_ != nullptr;
}

void SettingsStore::CloseSettingsKey() {
  key_.reset();
  openPath_.clear();
}

std::string SettingsStore::ReadText(const std::string& name) {
  if (key_ == nullptr)
    return {};
  auto value = key_->Query(name);
  if (!value)
    return {};
  if (!IsText(value->type))
    Fail(kInvalidType, name);
  return value->AsText();
}

// Unlike ReadText, a missing key or value throws here instead of giving a default.
std::int32_t SettingsStore::ReadNumber(const std::string& name) {
  if (key_ == nullptr)
    Fail(kFailedGet, name);
  auto value = key_->Query(name);
  // Data that does not fit the four-byte buffer fails before its type is
  // looked at.
  if (!value || value->data.size() > 4)
    Fail(kFailedGet, name);
  if (value->type != platform::RegType::kDword)
    Fail(kInvalidType, name);
  return value->AsNumber();
}

bool SettingsStore::ReadFlag(const std::string& name) {
  // Any non-zero DWORD counts as ticked; the errors of the number read pass through.
  return ReadNumber(name) != 0;
}

bool SettingsStore::ValueExists(const std::string& name) {
  return key_ != nullptr && key_->Query(name).has_value();
}

void SettingsStore::WriteText(const std::string& name, const std::string& value) {
  if (key_ == nullptr || !key_->Set(name, platform::RegValue::Text(value)))
    Fail(kFailedSet, name);
}

void SettingsStore::WriteNumber(const std::string& name, std::int32_t value) {
  if (key_ == nullptr || !key_->Set(name, platform::RegValue::Number(value))) {
    Fail(kFailedSet, name);
  }
}

void SettingsStore::WriteFlag(const std::string& name, bool value) {
  WriteNumber(name, value ? 1 : 0);
}

void SettingsStore::ReadInto(const Setting& setting, SettingsForm& form) {
  switch (setting.type) {
    case SettingType::kText:
      form.*setting.text = ReadText(setting.name);
      break;
    case SettingType::kNumber:
      form.*setting.text = std::to_string(ReadNumber(setting.name));
      break;
    case SettingType::kFlag:
      form.*setting.tick = ReadFlag(setting.name);
      break;
  }
}

void SettingsStore::WriteFrom(const Setting& setting, const SettingsForm& form) {
  switch (setting.type) {
    case SettingType::kText:
      WriteText(setting.name, form.*setting.text);
      break;
    case SettingType::kNumber:
      // The text is parsed before the write, so a parse that throws leaves this value as it was;
      // "13031" is stored as 13031.
      WriteNumber(setting.name, text::ParseInteger(form.*setting.text));
      break;
    case SettingType::kFlag:
      WriteFlag(setting.name, form.*setting.tick);
      break;
  }
}

bool SettingsStore::AutostartPresent() {
  return platform::AutostartEntryPresent();
}

void SettingsStore::SetAutostart(const std::string& executablePath) {
  if (!platform::WriteAutostartEntry(executablePath))
    Fail(kFailedSet, kAutostartValueName);
}

void SettingsStore::RemoveAutostart() {
  (void)platform::RemoveAutostartEntry();
}

RunSettingsLoad SettingsStore::LoadRunSettings() {
  // A store of its own, so that a key the caller has open stays as it is.
  SettingsStore store(registry_);
  if (!store.SettingsKeyExists())
    return {std::nullopt, kMissingSettingsText};
  KeyCloser closer(store);
  store.OpenSettingsKey(false);
  RunSettings settings;
  // Every name in the read order has either a run number or a run text field. A missing text value
  // therefore gives an empty text, while a missing number such as DBPort throws "Failed to get
  // data for 'DBPort'" and ends the load.
  for (const char* name : RunReadOrder()) {
    const Setting& setting = SettingNamed(name);
    if (setting.runNumber != nullptr) {
      settings.*setting.runNumber = store.ReadNumber(name);
    } else {
      settings.*setting.runText = store.ReadText(name);
    }
  }
  return {settings, {}};
}

bool SettingsStore::ReadAutoSendFlag() {
  SettingsStore store(registry_);
  KeyCloser closer(store);
  store.OpenSettingsKey(false);
  // The flag is read only when the value exists, so absence gives false while a value of the wrong
  // type still throws.
  return store.ValueExists(kAutoSendName) && store.ReadFlag(kAutoSendName);
}

bool SettingsStore::ReadNotifyFlag() {
  SettingsStore store(registry_);
  KeyCloser closer(store);
  if (!store.OpenSettingsKey(false) || !store.ValueExists(kNotifyName))
    return true;
  try {
    return store.ReadFlag(kNotifyName);
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace pelvar::config
