/*
 * Checks the Win32 refused-rows window over an in-memory source of 100000 rows. The list must show
 * the presenter's texts for each column, and "重新上传" must send exactly the rows selected on screen.
 * The list, read again after a requeue, must keep no selection. Closing only hides the window, and
 * opening it again reads the source afresh. TodaysPassword answers every prompt with the current
 * access password, so password-gated steps pass. The time taken to open and paint is printed, not
 * checked.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app-win32/RefusedRowsWindow.h"
#include "console/AccessPassword.h"
#include "platform/Clock.h"
#include "platform/WindowsText.h"
#include "support/RecordingMessageBoxes.h"
#include "upload/RelayTables.h"

namespace pelvar::win32 {
namespace {

using platform::windows_text::Narrow;

bool HasDisplay() {
  if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
    return true;
  wchar_t value[64];
  return ::GetEnvironmentVariableW(L"PELVAR_WINE_DISPLAY", value, 64) > 0;
}

class TodaysPassword : public console::InputBoxes {
 public:
  std::string InputBox(const std::string&, const std::string&) override {
    // Computed from the current time, as the window computes the expected password.
    return console::AccessPassword(platform::Now());
  }
};

// Rows "K<i>" of two tables; every third has no journal line. A requeue
// takes the rows out, as the relay would.
class ListedSource : public console::RefusedRowsSource {
 public:
  // Even indexes go to JCJG_AUTO and odd ones to JCJG_RPTINFO. Indexes divisible by 3 get no
  // journal line and no day: 99999 has none, 99998 has both.
  explicit ListedSource(int count) {
    for (int i = 0; i < count; ++i) {
      upload::RefusedRow row;
      row.table = i % 2 == 0 ? "JCJG_AUTO" : "JCJG_RPTINFO";
      row.keys = {"K" + std::to_string(i), "样品"};
      row.flag = upload::kRefused;
      if (i % 3 != 0) {
        row.line = "10:00:00 JCJG_AUTO K" + std::to_string(i) + " 上传失败：荷载不能为负 " +
                   std::to_string(i);
        row.day = "2026-12-13";
      }
      rows.push_back(row);
    }
  }
  std::vector<upload::RefusedRow> Read() override { return rows; }
  std::vector<upload::RequeueResult> Requeue(
      const std::vector<upload::RefusedRow>& chosen) override {
    // Records the rows in the order the window passes them, then removes each row with equal keys
    // from the source.
    requeued = chosen;
    std::erase_if(rows, [&](const upload::RefusedRow& row) {
      for (const upload::RefusedRow& taken : chosen) {
        if (taken.keys == row.keys)
          return true;
      }
      return false;
    });
    // A single result line that reports every chosen row as requeued.
    return {{"JCJG_AUTO", static_cast<long long>(chosen.size()),
             static_cast<long long>(chosen.size())}};
  }
  std::vector<upload::RefusedRow> rows;
  std::vector<upload::RefusedRow> requeued;
};

std::string ItemText(HWND list, int item, int column) {
  // 512 characters is enough for any column text of these rows.
  wchar_t text[512] = {};
  LVITEMW request{};
  request.iSubItem = column;
  request.pszText = text;
  request.cchTextMax = 512;
  ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&request));
  return Narrow(text);
}

// The virtual list shows 100k rows at once with the presenter's texts, and
// "重新上传" sends exactly the rows selected on screen; the list read again
// keeps no selection that would now name other rows.
TEST(RefusedRowsWin32, ListShowsTheRowsAndRequeuesTheSelectedOnes) {
  if (!HasDisplay())
    GTEST_SKIP() << "the window needs an X display under Wine (PELVAR_WINE_DISPLAY)";
  test::RecordingMessageBoxes boxes;
  TodaysPassword password;
  auto owned = std::make_unique<ListedSource>(100000);
  ListedSource& source = *owned;
  const auto start = std::chrono::steady_clock::now();
  RefusedRowsWindow window(boxes, password, std::move(owned));
  window.Presenter().Open();
  ::UpdateWindow(window.Handle());
  const auto opened = std::chrono::steady_clock::now() - start;
  std::cout << "refused-rows window: 100000 rows shown "
            << std::chrono::duration_cast<std::chrono::milliseconds>(opened).count()
            << " ms after Open (window made, rows taken over, painted)\n";

  HWND list = window.Control("lvRows");
  ASSERT_TRUE(::IsWindowVisible(window.Handle()));
  EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 100000);
  wchar_t count[64] = {};
  ::GetWindowTextW(window.Control("lblCount"), count, 64);
  EXPECT_EQ(Narrow(count), "共 100000 行被拒");
  // Row 99998 is even and not divisible by 3, so it has a table, keys, a message taken from after
  // "上传失败：", and a day.
  EXPECT_EQ(ItemText(list, 99998, 0), "JCJG_AUTO");
  EXPECT_EQ(ItemText(list, 99998, 1), "K99998 样品");
  EXPECT_EQ(ItemText(list, 99998, 2), "荷载不能为负 99998");
  EXPECT_EQ(ItemText(list, 99998, 3), "2026-12-13");
  // 99999 is divisible by 3: with no journal line, the placeholder text is shown and the day is
  // empty.
  EXPECT_EQ(ItemText(list, 99999, 2), "（近 62 天的日志中没有记录）");
  EXPECT_EQ(ItemText(list, 99999, 3), "");

  LVITEMW selected{};
  selected.state = selected.stateMask = LVIS_SELECTED;
  // Three rows far apart, including the last, select through the virtual list's state.
  for (int item : {3, 70001, 99999})
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                   reinterpret_cast<LPARAM>(&selected));
  ::SendMessageW(window.Control("btnRequeue"), BM_CLICK, 0, 0);
  // The order matches the list order, and the requeue removes 3 rows, leaving 99997.
  ASSERT_EQ(source.requeued.size(), 3u);
  EXPECT_EQ(source.requeued[0].keys[0], "K3");
  EXPECT_EQ(source.requeued[1].keys[0], "K70001");
  EXPECT_EQ(source.requeued[2].keys[0], "K99999");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "已将 3 行设回待上传，下一个上传周期发送。");
  EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 99997);
  EXPECT_EQ(::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  EXPECT_TRUE(window.SelectedRows().empty());

  // Closed, it only hides; opened again it shows the rows read afresh.
  ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(window.Handle()));
  // Shrinking the source shows that Open reads the rows anew rather than keeping the old list.
  source.rows.resize(10);
  window.Presenter().Open();
  EXPECT_TRUE(::IsWindowVisible(window.Handle()));
  EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 10);
}

}  // namespace
}  // namespace pelvar::win32
