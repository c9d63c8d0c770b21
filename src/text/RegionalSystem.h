#pragma once

#include "text/Regional.h"

// Where the machine's regional forms come from: fixed on POSIX
// (RegionalPosix.cpp), the user's regional settings on Windows
// (RegionalWin32.cpp).
namespace pelvar::text::regional_system {

RegionalForms ReadMachineForms();

}  // namespace pelvar::text::regional_system
