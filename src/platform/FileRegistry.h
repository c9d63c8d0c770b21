#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegeditText.h"

// The portable part of the file registry (FileRegistryPosix.cpp holds its
// file access): key names and the changes made to the parsed file.
namespace pelvar::platform::file_registry {

using Keys = std::vector<RegeditKey>;

// "SOFTWARE\\ZIRODU" -> "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZIRODU"; nothing for a
// path the registry would refuse (empty parts, line breaks).
std::optional<std::string> FullKeyName(std::string_view path);

bool ValidValueName(const std::string& name);

// A key exists when it has a section of its own or a subkey has one: regedit
// imports create the parents of every key they name.
bool KeyExists(const Keys& keys, const std::string& name);

// The key's value named name (case ignored), if the key and value exist.
std::optional<RegValue> QueryValue(const Keys& keys, const std::string& key,
                                   const std::string& name);

// The key's values in file order; none when the key has no section.
std::vector<std::pair<std::string, RegValue>> KeyValues(Keys keys, const std::string& key);

// Sets the value, adding the key's section and the value as needed.
void SetValue(Keys& keys, const std::string& key, const std::string& name, const RegValue& value);

// Removes the value; false when there was none.
bool RemoveValue(Keys& keys, const std::string& key, const std::string& name);

}  // namespace pelvar::platform::file_registry
