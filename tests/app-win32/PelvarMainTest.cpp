/*
 * Checks the Win32 main window through its Win32 controls and its presenter. The log count is
 * checked in displayed rows, also while the window is hidden. The tests also cover the upload
 * cycle clearing an over-full log, the shared view contract through Win32Probe, buttons and menu
 * following the run state, and the tray and close-box behaviour. Fixture builds the window over a
 * recording message box and an input box with a fixed answer, and reads controls back with plain
 * Win32 calls. Each test that needs a visible window first checks for a display and skips when it
 * has none.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app-win32/MessagePump.h"
#include "app-win32/PelvarMain.h"
#include "config/SettingsStore.h"
#include "platform/Paths.h"
#include "platform/WindowsText.h"
#include "relay/RelayConnection.h"
#include "support/LoopbackPorts.h"
#include "support/MainViewContract.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TempPrefix.h"
#include "upload/RunControl.h"
#include "upload/ServerLink.h"
#include "upload/SiteProfile.h"
#include "upload/UploadCycle.h"

namespace pelvar::win32 {
namespace {

using platform::windows_text::Narrow;

// Under Wine a window needs an X display, which scripts/wine-run passes on
// only when PELVAR_WINE_DISPLAY names one; Windows itself always has one.
bool HasDisplay() {
  // Without the export this is Windows itself, which always has a display.
  if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
    return true;
  wchar_t value[64];
  // Only whether the variable is set and non-empty matters; its value is never read.
  return ::GetEnvironmentVariableW(L"PELVAR_WINE_DISPLAY", value, 64) > 0;
}

// Expands to an if whose GTEST_SKIP returns from the test, so it must be the first statement of
// the test body.
#define REQUIRE_DISPLAY()                                                                      \
  if (!HasDisplay())                                                                           \
  GTEST_SKIP() << "the window needs an X display under Wine: run with PELVAR_WINE_DISPLAY=:N " \
                  "(scripts/wine-run passes it on as DISPLAY)"

// Ignores the title, records each prompt in asked, and returns answer, which is empty until a test
// sets it.
class AnsweringInputBoxes : public console::InputBoxes {
 public:
  std::string InputBox(const std::string&, const std::string& prompt) override {
    asked.push_back(prompt);
    return answer;
  }
  std::string answer;
  std::vector<std::string> asked;
};

struct Fixture {
  test::RecordingMessageBoxes boxes;
  AnsweringInputBoxes inputs;
  // Members are built in declaration order, so boxes and inputs exist before the window that is
  // given them.
  TfrmPelvarMain window{boxes, inputs};

  std::string Text(const char* name) {
    HWND control = window.Control(name);
    EXPECT_NE(control, nullptr) << name;
    // One extra character makes room for the terminator. The resize then cuts the text to the
    // count actually copied.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), text.size())));
    return Narrow(text);
  }
  bool Enabled(const char* name) { return ::IsWindowEnabled(window.Control(name)) != FALSE; }
  bool MenuEnabled(int position) {
    // A menu item counts as enabled when its MF_GRAYED bit is clear, looked up by position.
    return (::GetMenuState(window.PopupMenu(), position, MF_BYPOSITION) & MF_GRAYED) == 0;
  }
  HANDLE Picture(const char* name) {
    // Returns the icon handle the static control shows, so comparing handles tells which lamp
    // picture is on it.
    return reinterpret_cast<HANDLE>(
        ::SendMessageW(window.Control(name), STM_GETIMAGE, IMAGE_ICON, 0));
  }
};

TEST(PelvarMainWin32, LogLineCountCountsDisplayedRowsAlsoWhileHidden) {
  REQUIRE_DISPLAY();
  Fixture f;
  TfrmPelvarMain& w = f.window;
  EXPECT_EQ(w.LogLineCount(), 0);
  // An empty text still takes a line of its own.
  w.AppendLogLine("");
  EXPECT_EQ(w.LogLineCount(), 1);
  // A text's own breaks of every form make lines of their own.
  w.AppendLogLine("a\r\nb\nc\rd");
  // The memo holds the empty line first, and each break form comes back as CRLF, with every line
  // ending in one.
  EXPECT_EQ(f.Text("memoLog"), "\r\na\r\nb\r\nc\r\nd\r\n");
  // One line for the empty text plus a, b, c and d.
  EXPECT_EQ(w.LogLineCount(), 5);

  // A line wider than the view counts once per row the view shows; its
  // glyphs are of one width, so the rows follow from the text's width.
  w.ClearLog();
  EXPECT_EQ(w.LogLineCount(), 0);
  std::wstring wide(150, L'上');
  HWND memo = w.Control("memoLog");
  RECT format{};
  ::SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  HDC dc = ::GetDC(memo);
  HGDIOBJ previous =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(memo, WM_GETFONT, 0, 0)));
  SIZE glyph{};
  ::GetTextExtentPoint32W(dc, L"上", 1, &glyph);
  ::SelectObject(dc, previous);
  ::ReleaseDC(memo, dc);
  ASSERT_GT(glyph.cx, 0);
  // Glyphs per row is the format rectangle's width divided by one glyph's width. For example, 600
  // pixels over 12 gives 50 per row, so 150 glyphs take 3 rows.
  const int perRow = (format.right - format.left) / glyph.cx;
  ASSERT_GT(perRow, 10);
  // Rounds up, since a partly filled last row is still a row.
  const int rows = (150 + perRow - 1) / perRow;
  ASSERT_GT(rows, 1);
  w.AppendLogLine(Narrow(wide));
  w.AppendLogLine("x");
  // The window was never shown, so the count must come from the layout alone.
  EXPECT_FALSE(::IsWindowVisible(w.Handle()));
  EXPECT_EQ(w.LogLineCount(), rows + 1);
}

// The upload cycle empties the log above 500 displayed lines; the window's
// count is what it goes by. The cycle here finds no relay database and no
// server, and only logs that.
TEST(PelvarMainWin32, CycleEmptiesTheLogAboveFiveHundredDisplayedLines) {
  REQUIRE_DISPLAY();
  test::TempPrefix prefix;
  // The cycle opens its journal under this folder, so it has to exist.
  std::filesystem::create_directories(platform::JournalBaseFolder());
  Fixture f;
  relay::RelayConnection relay;
  upload::ServerLink link;
  upload::SiteProfile profile;
  profile.serverHost = "127.0.0.1";
  // Nothing listens on this port, so the server session fails and the cycle only logs.
  profile.serverPort = pelvar::testing::ClosedLoopbackPort();
  // An empty pump: RunPhase then calls nothing while waiting.
  upload::UploadCycle cycle(relay, link, f.window.Presenter(), profile, {});

  // Exactly 500 lines is not above the limit, so the log is kept. The cycle's own messages then
  // push the count past 500.
  for (int i = 0; i < 500; ++i)
    f.window.AppendLogLine("x");
  cycle.RunUploadCycle();
  EXPECT_EQ(f.Text("memoLog").substr(0, 6), "x\r\nx\r\n");
  EXPECT_GT(f.window.LogLineCount(), 500);

  f.window.ClearLog();
  for (int i = 0; i < 499; ++i)
    f.window.AppendLogLine("x");
  // 499 short lines plus one line wrapped over several rows: 500 lines, but more than 500
  // displayed rows.
  f.window.AppendLogLine(Narrow(std::wstring(150, L'上')));
  ASSERT_GT(f.window.LogLineCount(), 500);
  cycle.RunUploadCycle();
  // The log was cleared before the cycle wrote, so only its own few messages remain.
  EXPECT_NE(f.Text("memoLog").substr(0, 3), "x\r\n");
  EXPECT_LT(f.window.LogLineCount(), 20);
}

// Reads back from the Win32 window what the view contract looks at.
class Win32Probe : public test::MainViewProbe {
 public:
  explicit Win32Probe(Fixture& fixture) : f_(fixture) {}
  console::MainView& View() override { return f_.window; }
  // The two popup menu items are not controls, so they are looked up by position: 0 for run, 1 for
  // stop.
  bool Enabled(const char* name) override {
    const std::string menu = name;
    if (menu == "popMenuStar")
      return f_.MenuEnabled(0);
    if (menu == "popMenuStop")
      return f_.MenuEnabled(1);
    return f_.Enabled(name);
  }
  bool Visible(const char* name) override {
    // Reads the WS_VISIBLE style rather than IsWindowVisible, so a control counts as visible even
    // while the main window is hidden.
    return (::GetWindowLongW(f_.window.Control(name), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  std::string Text(const char* name) override { return f_.Text(name); }
  bool ShowsLamp(const char* target, const char* holder) override {
    // Lamps are compared by icon handle: the target shows the holder's picture.
    return f_.Picture(target) == f_.Picture(holder);
  }
  std::string Title() override {
    wchar_t title[128] = L"";
    ::GetWindowTextW(f_.window.Handle(), title, 128);
    return Narrow(title);
  }
  std::string TrayTip() override { return f_.window.TrayTip(); }
  bool TrayIconShown() override { return f_.window.TrayIconAdded(); }
  bool WindowShown() override { return ::IsWindowVisible(f_.window.Handle()) != FALSE; }

 private:
  Fixture& f_;
};

TEST(PelvarMainWin32, KeepsTheViewContract) {
  REQUIRE_DISPLAY();
  Fixture f;
  Win32Probe probe(f);
  test::CheckMainViewContract(probe);
}

TEST(PelvarMainWin32, ControlsFollowTheRunStateAndTheCounterOutlivesStop) {
  REQUIRE_DISPLAY();
  test::TempPrefix prefix;
  std::filesystem::create_directories(platform::JournalBaseFolder());
  Fixture f;
  TfrmPelvarMain& w = f.window;
  console::Presenter& p = w.Presenter();
  config::SettingsStore store;
  // The pump processes the window's pending messages, so a running cycle still lets the window
  // react.
  upload::RunControl control(
      p, f.boxes, w.Timer1(), [&w] { ProcessPendingMessages(w.Handle()); }, store);
  p.Bind(control);
  p.FormCreate([] { return false; });

  char port[16];
  // REGEDIT4 writes dword values as 8 hex digits.
  std::snprintf(port, sizeof port, "%08x", pelvar::testing::ClosedLoopbackPort());
  prefix.WriteRegistry(
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZIRODU\\DAVIV]\r\n"
      "\"Dwbh\"=\"zq01\"\r\n\"RemoteHost\"=\"127.0.0.1\"\r\n\"RemotePort\"=dword:" +
      std::string(port) +
      "\r\n\"ScanTime\"=dword:0000003c\r\n\"IsAutoSend\"=dword:00000000\r\n"
      "\"DBType\"=\"MySQL\"\r\n\"DBHost\"=\"127.0.0.1\"\r\n\"DBName\"=\"DAVIV\"\r\n"
      "\"DBUser\"=\"\"\r\n\"DBPasswd\"=\"\"\r\n\"DBPort\"=dword:00000cea\r\n\r\n");

  // The menu: 执行 | 停止 | separator | 设置 | 打开 | 被拒记录 | 退出.
  std::string items;
  for (int i = 0; i < ::GetMenuItemCount(w.PopupMenu()); ++i) {
    wchar_t caption[32] = L"";
    ::GetMenuStringW(w.PopupMenu(), i, caption, 32, MF_BYPOSITION);
    items += Narrow(caption) + "|";
  }
  EXPECT_EQ(items, "执行|停止||设置|打开|被拒记录|退出|");
  int refusedShown = 0;
  p.onShowRefusedRows = [&refusedShown] { ++refusedShown; };
  ::SendMessageW(w.Handle(), WM_COMMAND, MAKEWPARAM(::GetMenuItemID(w.PopupMenu(), 5), 0), 0);
  EXPECT_EQ(refusedShown, 1);

  // Two rounds check that the controls come back the same after a stop.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(f.Enabled("btnRun") && f.MenuEnabled(0));
    EXPECT_FALSE(f.Enabled("btnStop") || f.MenuEnabled(1));
    EXPECT_FALSE(::GetWindowLongW(w.Control("leWtRemainTime"), GWL_STYLE) & WS_VISIBLE);
    // The button's click, as the operator gives it.
    ::SendMessageW(w.Control("btnRun"), BM_CLICK, 0, 0);
    ASSERT_TRUE(p.IsRunning());
    EXPECT_FALSE(f.Enabled("btnRun") || f.MenuEnabled(0));
    EXPECT_TRUE(f.Enabled("btnStop") && f.MenuEnabled(1));
    EXPECT_TRUE(f.Enabled("btnSet") && f.MenuEnabled(3) && f.MenuEnabled(4) && f.MenuEnabled(5) &&
                f.MenuEnabled(6));
    EXPECT_TRUE(::GetWindowLongW(w.Control("leWtRemainTime"), GWL_STYLE) & WS_VISIBLE);
    // Shows 59 at once after the click, one less than the written ScanTime of 0x3c, which is 60.
    EXPECT_EQ(f.Text("leWtRemainTime"), "59");
    // Shows the written Dwbh in capitals.
    EXPECT_EQ(f.Text("Label2"), "ZQ01");
    EXPECT_TRUE(w.Timer1().Armed());
    // Three sends in the first round and two in the second; the counter keeps its total across the
    // stop.
    for (int sent = 0; sent < 3 - round; ++sent)
      p.RaiseSentCounter();
    p.SetLight(upload::Light::kConnection, upload::LightColour::kGreen);
    EXPECT_EQ(f.Picture("igConnectStatus"), f.Picture("igGreen"));

    // While running the settings and Exit refuse without a password; the
    // menu's items reach the same handlers.
    ::SendMessageW(w.Handle(), WM_COMMAND, MAKEWPARAM(::GetMenuItemID(w.PopupMenu(), 6), 0), 0);
    ::SendMessageW(w.Handle(), WM_COMMAND, MAKEWPARAM(::GetMenuItemID(w.PopupMenu(), 1), 0), 0);
    EXPECT_FALSE(p.IsRunning());
    EXPECT_FALSE(w.Timer1().Armed());
    EXPECT_EQ(f.Text("Label2"), "");
    EXPECT_EQ(f.Picture("igConnectStatus"), f.Picture("igGray"));
  }
  EXPECT_EQ(f.Text("leSendCount"), "5");
  // One refusal box from each round's Exit. No password was asked while running.
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.boxes.shown[0].text, "正在运行状态，不能退出！");
  EXPECT_TRUE(f.inputs.asked.empty());

  // The tray: a left click shows the window, minimising only hides it; the
  // close box asks for the password, and a wrong one keeps the program.
  ::SendMessageW(w.Handle(), kTrayMessage, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(::IsWindowVisible(w.Handle()));
  ::SendMessageW(w.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(::IsWindowVisible(w.Handle()));
  // The window is hidden rather than minimised.
  EXPECT_FALSE(::IsIconic(w.Handle()));
  bool closed = false;
  w.onClosed = [&closed] { closed = true; };
  f.inputs.answer = "wrong";
  ::SendMessageW(w.Handle(), WM_CLOSE, 0, 0);
  // A wrong password leaves onClosed uncalled; the prompt is asked exactly once.
  EXPECT_FALSE(closed);
  EXPECT_EQ(f.inputs.asked, std::vector<std::string>{"请输入密码关闭软件"});
}

}  // namespace
}  // namespace pelvar::win32
