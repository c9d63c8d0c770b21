#include <gtest/gtest.h>

#include "app-win32/Gdi.h"
#include "app-win32/Resources.h"

namespace pelvar::win32test {
namespace {

// The window code's resources (the dialogs among them) reach every program that links it (a static
// library would drop them unnoticed), and each picture loads at the sizes a
// larger dpi asks for, not only at those its file holds.
TEST(ResourcesWin32, PicturesMenuAndTextsAreLinkedIn) {
  for (int id : {IDI_PROGRAM, IDI_LAMP_GRAY, IDI_LAMP_GREEN, IDI_LAMP_RED, IDI_DECORATION,
                 IDI_BUTTON_SETTINGS, IDI_BUTTON_RUN, IDI_BUTTON_STOP, IDI_BUTTON_STOP_GREYED,
                 IDI_BUTTON_EXIT}) {
    for (int size : {16, 20, 25, 40}) {
      win32::gdi::Icon icon(win32::LoadPicture(id, size));
      ICONINFO info{};
      ASSERT_TRUE(icon.get() != nullptr && ::GetIconInfo(icon.get(), &info)) << id << " " << size;
      BITMAP colour{};
      ::GetObjectW(info.hbmColor, sizeof colour, &colour);
      EXPECT_EQ(colour.bmWidth, size) << id;
      ::DeleteObject(info.hbmColor);
      ::DeleteObject(info.hbmMask);
    }
  }
  win32::gdi::Menu tray(win32::LoadTrayMenu());
  EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(tray.get(), 0)), 7);
  for (int id : {IDD_SETTINGS, IDD_PASSWORD_BOX})
    EXPECT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG), nullptr) << id;
  EXPECT_EQ(win32::LoadText(IDS_MAIN_CAPTION), L"客户端程序");
  EXPECT_EQ(win32::LoadText(0), L"");
}

}  // namespace
}  // namespace pelvar::win32test
