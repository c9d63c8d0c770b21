#pragma once

#include <windows.h>

#include "app-win32/resource.h"

namespace pelvar::win32 {

// The pictures of the operator console: the icon resources of pictures.rc,
// made from the image files the Qt program loads too.

// A new icon of resource id (IDI_*) at size x size pixels, taken from the
// file's nearest size; the caller destroys it with DestroyIcon.
HICON LoadPicture(int id, int size);

}  // namespace pelvar::win32
