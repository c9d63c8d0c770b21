#include <windows.h>

#include <string>

#include "text/RegionalSystem.h"

namespace pelvar::text::regional_system {
namespace {

// The user's value of item in UTF-8; value is left as it is when the
// system gives none (or an empty one, unless mayBeEmpty).
void ReadItem(LCTYPE item, std::string& value, bool mayBeEmpty = false) {
  wchar_t wide[128];
  int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, wide, 128);
  if (n == 1 && mayBeEmpty)
    value.clear();
  if (n <= 1)
    return;
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, n - 1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0)
    return;
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, n - 1, out.data(), bytes, nullptr, nullptr);
  value = std::move(out);
}

}  // namespace

RegionalForms ReadMachineForms() {
  RegionalForms forms;
  ReadItem(LOCALE_SSHORTDATE, forms.shortDate);
  ReadItem(LOCALE_STIMEFORMAT, forms.longTime);
  ReadItem(LOCALE_SDECIMAL, forms.decimalSeparator);
  ReadItem(LOCALE_STIME, forms.timeSeparator);
  ReadItem(LOCALE_S1159, forms.amDesignator, true);
  ReadItem(LOCALE_S2359, forms.pmDesignator, true);
  return forms;
}

}  // namespace pelvar::text::regional_system
