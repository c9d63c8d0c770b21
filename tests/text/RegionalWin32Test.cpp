// The machine's regional forms on Windows are the user's own, as the
// Control Panel keeps them (under Wine: the prefix's registry).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "text/Regional.h"

namespace pelvar::text {
namespace {

// The user's value name of Control Panel\International in UTF-8; empty when
// absent.
std::string International(const wchar_t* name) {
  wchar_t value[128];
  DWORD bytes = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\International", name, RRF_RT_REG_SZ,
                     nullptr, value, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  char utf8[512];
  int n = ::WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, nullptr, nullptr);
  return n > 1 ? std::string(utf8, static_cast<std::size_t>(n - 1)) : std::string();
}

TEST(RegionalWin32, MachineFormsAreTheUsersRegionalSettings) {
  const RegionalForms& forms = MachineForms();
  std::printf("short date %s, long time %s, decimal %s, time separator %s\n",
              forms.shortDate.c_str(), forms.longTime.c_str(), forms.decimalSeparator.c_str(),
              forms.timeSeparator.c_str());
  struct Item {
    const wchar_t* name;
    const std::string& form;
  };
  for (const Item& item :
       {Item{L"sShortDate", forms.shortDate}, Item{L"sTimeFormat", forms.longTime},
        Item{L"sDecimal", forms.decimalSeparator}, Item{L"sTime", forms.timeSeparator}}) {
    std::string set = International(item.name);
    if (!set.empty()) {
      EXPECT_EQ(item.form, set);
    }
  }
  // What a stamp in the machine's forms says is read back.
  DateTime t{2011, 5, 2, 14, 7, 9, 0};
  EXPECT_EQ(ParseDateTime(TimeStamp(t)), t);
  EXPECT_EQ(ParseDateTime("2011-5-2 14:07:09"), t);
}

}  // namespace
}  // namespace pelvar::text
