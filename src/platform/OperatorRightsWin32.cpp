#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <ntsecapi.h>
#include <sddl.h>

#include <filesystem>
#include <system_error>

#include "platform/AccountRights.h"
#include "platform/OperatorRights.h"
#include "platform/Paths.h"
#include "platform/WindowsText.h"

namespace pelvar::platform {
namespace {

using windows_text::Narrow;
using windows_text::SystemErrorText;
using windows_text::Widen;

// BUILTIN\Users: every local account, the operators' among them, whatever
// the system's language calls the group.
class UsersSid {
 public:
  UsersSid() { ::ConvertStringSidToSidW(L"S-1-5-32-545", &sid_); }
  ~UsersSid() { ::LocalFree(sid_); }
  UsersSid(const UsersSid&) = delete;
  UsersSid& operator=(const UsersSid&) = delete;
  PSID Get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

// Adds an inherited grant for the group to the object's own access list.
DWORD AddGrant(HANDLE object, SE_OBJECT_TYPE type, PSID group, DWORD permissions) {
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD status = ::GetSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   &current, nullptr, &descriptor);
  if (status != ERROR_SUCCESS)
    return status;
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = permissions;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(group);
  PACL updated = nullptr;
  status = ::SetEntriesInAclW(1, &access, current, &updated);
  if (status == ERROR_SUCCESS) {
    status = ::SetSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated,
                               nullptr);
  }
  ::LocalFree(updated);
  ::LocalFree(descriptor);
  return status;
}

OperatorRight Result(std::string what, DWORD status) {
  OperatorRight right{std::move(what), status == ERROR_SUCCESS, {}};
  if (!right.granted)
    right.detail = SystemErrorText(status);
  return right;
}

// The grant goes on the settings key's parent and is inherited by the
// settings key the first save creates: an empty settings key would read as
// saved settings lacking every value. A settings key already there (an
// earlier installation's) is kept with its values and gets the grant too.
OperatorRight SettingsKey(const std::string& path, PSID group) {
  const DWORD permissions = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
  const std::string parent = path.substr(0, path.rfind('\\'));
  HKEY key = nullptr;
  LSTATUS status =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, Widen(parent).c_str(), 0, nullptr, 0,
                        READ_CONTROL | WRITE_DAC | KEY_WOW64_32KEY, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = static_cast<LSTATUS>(AddGrant(key, SE_REGISTRY_KEY, group, permissions));
    ::RegCloseKey(key);
  }
  if (status == ERROR_SUCCESS &&
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(path).c_str(), 0,
                      READ_CONTROL | WRITE_DAC | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
    status = static_cast<LSTATUS>(AddGrant(key, SE_REGISTRY_KEY, group, permissions));
    ::RegCloseKey(key);
  }
  return Result("settings key HKLM\\" + path, static_cast<DWORD>(status));
}

OperatorRight JournalFolder(PSID group) {
  const std::filesystem::path folder = JournalBaseFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  HANDLE handle = ::CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD status = ERROR_SUCCESS;
  if (handle == INVALID_HANDLE_VALUE) {
    status = ::GetLastError();
  } else {
    // Month folders, day files and appending to them; no deleting.
    status = AddGrant(handle, SE_FILE_OBJECT, group,
                      FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE);
    ::CloseHandle(handle);
  }
  return Result("journal folder " + Narrow(folder.wstring()), status);
}

OperatorRight SetClock(PSID group) {
  return Result("right to set the clock (SeSystemtimePrivilege)",
                GrantAccountRight(group, L"SeSystemtimePrivilege"));
}

}  // namespace

unsigned long GrantAccountRight(void* account, const std::wstring& right) {
  LSA_OBJECT_ATTRIBUTES attributes{};
  LSA_HANDLE policy = nullptr;
  NTSTATUS status =
      ::LsaOpenPolicy(nullptr, &attributes, POLICY_LOOKUP_NAMES | POLICY_CREATE_ACCOUNT, &policy);
  if (status == 0) {
    // The call takes the name as writable text.
    std::wstring name = right;
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    LSA_UNICODE_STRING text{bytes, static_cast<USHORT>(bytes + sizeof(wchar_t)), name.data()};
    status = ::LsaAddAccountRights(policy, account, &text, 1);
    ::LsaClose(policy);
  }
  return ::LsaNtStatusToWinError(status);
}

std::vector<OperatorRight> GrantOperatorRights(const std::string& settingsKeyPath, bool clock) {
  UsersSid users;
  std::vector<OperatorRight> rights;
  rights.push_back(SettingsKey(settingsKeyPath, users.Get()));
  rights.push_back(JournalFolder(users.Get()));
  if (clock)
    rights.push_back(SetClock(users.Get()));
  return rights;
}

}  // namespace pelvar::platform
