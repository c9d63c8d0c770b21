/*
 * Keeps registry keys as an in-memory list of RegeditKey, each named in full under the
 * HKEY_LOCAL_MACHINE root, with value names attached. Every comparison of key or value names
 * ignores case, and each lookup takes the first match in list order.
 */
#include "platform/FileRegistry.h"

#include <algorithm>

#include "text/Strings.h"

namespace pelvar::platform::file_registry {
namespace {

constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";

const RegeditKey* FindKey(const Keys& keys, const std::string& name) {
  for (const auto& key : keys) {
    if (text::EqualsNoCase(key.name, name))
      return &key;
  }
  return nullptr;
}

RegeditKey* FindKey(Keys& keys, const std::string& name) {
  return const_cast<RegeditKey*>(FindKey(static_cast<const Keys&>(keys), name));
}

}  // namespace

std::optional<std::string> FullKeyName(std::string_view path) {
  // Only one trailing backslash is dropped. "Software\X\" becomes "HKEY_LOCAL_MACHINE\Software\X",
  // while a leading or doubled backslash, NUL, CR or LF gives nullopt.
  if (!path.empty() && path.back() == '\\')
    path.remove_suffix(1);
  if (path.empty())
    return std::string(kRootName);
  if (path.front() == '\\' || path.find("\\\\") != std::string_view::npos ||
      path.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(kRootName) + "\\" + std::string(path);
}

bool ValidValueName(const std::string& name) {
  return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

bool KeyExists(const Keys& keys, const std::string& name) {
  if (text::EqualsNoCase(name, kRootName))
    return true;
  for (const auto& key : keys) {
    // A key also exists when a stored key lies beneath it, even if it has no entry of its own.
    if (text::EqualsNoCase(key.name, name) || text::StartsWithNoCase(key.name, name + "\\")) {
      return true;
    }
  }
  return false;
}

std::optional<RegValue> QueryValue(const Keys& keys, const std::string& key,
                                   const std::string& name) {
  const RegeditKey* found = FindKey(keys, key);
  if (found == nullptr)
    return std::nullopt;
  for (const auto& [existing, value] : found->values) {
    if (text::EqualsNoCase(existing, name))
      return value;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, RegValue>> KeyValues(Keys keys, const std::string& key) {
  RegeditKey* found = FindKey(keys, key);
  if (found == nullptr)
    return {};
  // keys is a copy, so its values are moved out without touching the caller's list.
  return std::move(found->values);
}

void SetValue(Keys& keys, const std::string& key, const std::string& name, const RegValue& value) {
  RegeditKey* found = FindKey(keys, key);
  if (found == nullptr) {
    keys.push_back({key, {}});
    found = &keys.back();
  }
  for (auto& [existing, data] : found->values) {
    // Replaces the data of the first case-insensitive match and keeps that entry's spelling of the
    // name.
    if (text::EqualsNoCase(existing, name)) {
      data = value;
      return;
    }
  }
  found->values.emplace_back(name, value);
}

bool RemoveValue(Keys& keys, const std::string& key, const std::string& name) {
  RegeditKey* found = FindKey(keys, key);
  if (found == nullptr)
    return false;
  auto value = std::find_if(found->values.begin(), found->values.end(), [&](const auto& entry) {
    return text::EqualsNoCase(entry.first, name);
  });
  if (value == found->values.end())
    return false;
  // The key stays in the list even when its last value is removed.
  found->values.erase(value);
  return true;
}

}  // namespace pelvar::platform::file_registry
