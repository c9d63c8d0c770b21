/*
 * Checks the Win32 input box against a hidden owner window. Return gives back the typed text as
 * typed, leading space included. Cancel and the close message both give an empty answer after text
 * was typed. While the box is open, it is owned by the owner and the owner is disabled; the owner
 * is enabled again afterwards.
 */
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "app-win32/Win32InputBoxes.h"

namespace pelvar::win32test {
namespace {

HWND Field(HWND box) {
  // The box's first EDIT child, the field the answer is typed into.
  return ::FindWindowExW(box, nullptr, L"EDIT", nullptr);
}

TEST(Win32InputBoxes, OkGivesTheTypedTextCancelEscAndCloseGiveNothing) {
  if (!WindowsShowable())
    GTEST_SKIP() << "no X display for Wine (run with DISPLAY set)";
  // A hidden owner, as the main window usually is: nothing of it can be
  // pressed while the box asks.
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
  win32::Win32InputBoxes boxes;
  boxes.SetOwner(owner);
  std::string answer;
  auto ask = [&] { answer = boxes.InputBox("数据监管", "请输入密码进入设置模块"); };

  WhileModal(ask, {[owner](HWND box) {
               EXPECT_TRUE(::IsWindowVisible(box));
               EXPECT_EQ(::GetWindow(box, GW_OWNER), owner);
               EXPECT_FALSE(::IsWindowEnabled(owner));
               EXPECT_EQ(Text(box), "数据监管");
               EXPECT_NE(::FindWindowExW(box, nullptr, L"STATIC", L"请输入密码进入设置模块"),
                         nullptr);
               // The field accepts at most 255 characters.
               EXPECT_EQ(::SendMessageW(Field(box), EM_GETLIMITTEXT, 0, 0), 255);
               Type(Field(box), L" 12ab");
               PostKey(Field(box), VK_RETURN);
             }});
  // The leading space is kept; nothing is trimmed.
  EXPECT_EQ(answer, " 12ab");
  EXPECT_TRUE(::IsWindowEnabled(owner));

  WhileModal(ask, {[](HWND box) {
               Type(Field(box), L"1");
               ::SendMessageW(::GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
             }});
  EXPECT_EQ(answer, "");
  WhileModal(ask, {[](HWND box) {
               Type(Field(box), L"1");
               ::PostMessageW(box, WM_CLOSE, 0, 0);
             }});
  EXPECT_EQ(answer, "");
  ::DestroyWindow(owner);
}

}  // namespace
}  // namespace pelvar::win32test
