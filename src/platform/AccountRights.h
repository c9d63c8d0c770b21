#pragma once

#include <string>

// The machine's local security policy, for the Windows backends only.
namespace pelvar::platform {

// Adds the right or privilege named right (e.g. "SeServiceLogonRight") to
// the account or group whose SID account points at; nothing is taken away.
// The Windows error number, 0 (ERROR_SUCCESS) when it was given.
unsigned long GrantAccountRight(void* account, const std::wstring& right);

}  // namespace pelvar::platform
