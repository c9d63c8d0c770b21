/*
 * Builds the main window and connects it to its presenter. The constructor creates the top-level
 * window and passes this on to WindowProc, loads the tray menu and creates the child controls.
 * MakeLook then gives them fonts and icons at dpi_, and Layout places them from the client size.
 * WindowProc sends button, menu, tray and closing messages on to presenter_, which answers through
 * the Show and log methods. Controls holds the child handles together with the fonts, icons and
 * brush they draw with. A dpi change rebuilds the look and then the layout. trayAdded_ and
 * trayTip_ keep the tray icon's state, so the icon can be added again after the shell restarts.
 */
#include "app-win32/PelvarMain.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>

#include "app-win32/Gdi.h"
#include "app-win32/Resources.h"
#include "console/OperatorBoxes.h"
#include "platform/WindowsText.h"
#include "text/Error.h"

namespace pelvar::win32 {

using gdi::FontHeight;
using gdi::TextSize;
using platform::windows_text::Widen;

namespace {

constexpr wchar_t kClassName[] = L"TfrmPelvarMain";
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kBlack = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kBlue = RGB(0x00, 0x00, 0xFF);
constexpr COLORREF kNavy = RGB(0x00, 0x00, 0x80);
constexpr COLORREF kGreen = RGB(0x00, 0x80, 0x00);

// Sizes are clamped at 0 because a small client area makes the computed heights negative. For
// example, a client 80 high at 96 dpi gives GroupBox1 a height of 80 - 41 - 49 - 59 = -69, which
// is placed as 0.
void Place(HWND control, int x, int y, int width, int height) {
  ::SetWindowPos(control, nullptr, x, y, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetIcon(HWND control, HICON icon) {
  ::SendMessageW(control, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

// The record that names the one tray icon: the window and the number 0.
NOTIFYICONDATAW TrayRecord(HWND window, UINT flags) {
  // uID is 0 in every record, so NIM_MODIFY and NIM_DELETE reach the icon that NIM_ADD created for
  // this window.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = 0;
  data.uFlags = flags;
  return data;
}

// Copies text into a fixed field, cut to leave room for the ending zero.
template <size_t N>
void CopyField(wchar_t (&field)[N], const std::string& text) {
  // The cut is counted in UTF-16 units. szTip holds 128, so at most 127 units are kept and the
  // last slot takes the zero.
  std::wstring wide = Widen(text).substr(0, N - 1);
  std::copy(wide.begin(), wide.end(), field);
  field[wide.size()] = L'\0';
}

void SetButtonIcon(HWND button, HICON icon) {
  ::SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

}  // namespace

// The controls by their names, with what they are drawn with. Panel2 (the
// white heading area), Panel1 (the button row) and its right-aligned
// sub-panel Panel3 are areas of the window's own client area.
struct TfrmPelvarMain::Controls {
  // Panel2
  HWND Label3 = nullptr;
  HWND Label4 = nullptr;
  HWND Label2 = nullptr;
  HWND imgOk = nullptr;
  // GroupBox1
  HWND GroupBox1 = nullptr;
  HWND memoLog = nullptr;
  // GroupBox3
  HWND GroupBox3 = nullptr;
  HWND Label1 = nullptr;
  HWND igDbStatus = nullptr;
  HWND Label6 = nullptr;
  HWND igConnectStatus = nullptr;
  HWND igGray = nullptr;
  HWND igGreen = nullptr;
  HWND igRed = nullptr;
  HWND leSendCountLabel = nullptr;
  HWND leSendCount = nullptr;
  HWND leWtRemainTimeLabel = nullptr;
  HWND leWtRemainTime = nullptr;
  // Panel1, Panel3
  HWND btnSet = nullptr;
  HWND btnRun = nullptr;
  HWND btnStop = nullptr;
  HWND btnExit = nullptr;
  // The hints of btnSet and the lights.
  HWND hints = nullptr;

  // The controls hold only handles to these fonts and icons, so they must outlive their use;
  // MakeLook is the only place that replaces them.
  gdi::Font baseFont;
  gdi::Font headingFont;
  gdi::Font headerFont;
  gdi::Font counterFont;
  gdi::Icon grayLamp;
  gdi::Icon greenLamp;
  gdi::Icon redLamp;
  gdi::Icon decoration;
  gdi::Icon setPicture;
  gdi::Icon runPicture;
  gdi::Icon stopPicture;
  gdi::Icon stopGreyedPicture;
  gdi::Icon exitPicture;
  gdi::Icon smallIcon;
  gdi::Icon largeIcon;
  // The white brush fills Panel2 in OnPaint and serves as the background of its statics in
  // OnCtlColorStatic.
  gdi::Brush white{::CreateSolidBrush(kWhite)};
};

TfrmPelvarMain::TfrmPelvarMain(platform::MessageBoxes& boxes, console::InputBoxes& inputBoxes)
    : presenter_(*this, boxes, inputBoxes),
      controls_(std::make_unique<Controls>()),
      trayTip_(console::kApplicationTitle) {
  INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&common);
  // Returns 0 when registration fails; OnMessage tests for 0 so that message number 0 is never
  // taken for it.
  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // The caption stored with the layout; FormCreate sets the real one.
  window_ = gdi::CreateTopLevel(kClassName, &TfrmPelvarMain::WindowProc, LoadText(IDS_MAIN_CAPTION),
                                {512, 15, 638, 448}, this, "The main window", dpi_);

  trayMenu_.reset(LoadTrayMenu());
  // popupMenu_ is only a view of the first submenu, and it is destroyed together with trayMenu_.
  popupMenu_ = ::GetSubMenu(trayMenu_.get(), 0);

  timer1_.onError = [this](const std::exception& error) { presenter_.ShowError(error); };

  CreateControls();
  MakeLook();
  // The remaining-time pair starts hidden and is shown only through SetRemainingTimeVisible.
  SetRemainingTimeVisible(false);
  Layout();
}

TfrmPelvarMain::~TfrmPelvarMain() {
  // First, while every member its last messages reach is still there.
  window_.reset();
}

int TfrmPelvarMain::Scale(int pixels) const {
  return gdi::Scale(pixels, dpi_);
}

void TfrmPelvarMain::CreateControls() {
  Controls& c = *controls_;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Each control is recorded in byName_, so Control(name) finds it and MakeLook gives it the base
  // font. Controls start at size 0 and Layout places them.
  auto make = [&](const char* name, const wchar_t* windowClass, const std::wstring& text,
                  DWORD style, int id = 0, DWORD exStyle = 0) {
    HWND control = ::CreateWindowExW(
        exStyle, windowClass, text.c_str(), WS_CHILD | style, 0, 0, 0, 0, window_.get(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    byName_[name] = control;
    return control;
  };
  constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
  constexpr DWORD kLamp = SS_ICON | SS_NOTIFY;
  constexpr DWORD kField = WS_VISIBLE | ES_LEFT | ES_READONLY | ES_AUTOHSCROLL;
  constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

  // Made first, so they lie above the group boxes made last.
  c.Label3 = make("Label3", L"STATIC", LoadText(IDS_MAIN_CAPTION), kLabel);
  c.Label4 = make("Label4", L"STATIC", LoadText(IDS_LABEL4), kLabel);
  c.Label2 = make("Label2", L"STATIC", L"", kLabel);
  c.imgOk = make("imgOk", L"STATIC", L"", WS_VISIBLE | SS_ICON | SS_CENTERIMAGE);
  c.memoLog = make("memoLog", L"EDIT", L"",
                   WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                       ES_AUTOVSCROLL | ES_NOHIDESEL,
                   0, WS_EX_CLIENTEDGE);
  // Made without WS_HSCROLL, which would turn off the wrapping; the bar is
  // shown all the same, with nothing to scroll.
  ::ShowScrollBar(c.memoLog, SB_HORZ, TRUE);
  ::EnableScrollBar(c.memoLog, SB_HORZ, ESB_DISABLE_BOTH);
  ::SendMessageW(c.memoLog, EM_SETLIMITTEXT, 0, 0);
  c.Label1 = make("Label1", L"STATIC", LoadText(IDS_LABEL1), kLabel);
  c.igDbStatus = make("igDbStatus", L"STATIC", L"", WS_VISIBLE | kLamp);
  c.Label6 = make("Label6", L"STATIC", LoadText(IDS_LABEL6), kLabel);
  c.igConnectStatus = make("igConnectStatus", L"STATIC", L"", WS_VISIBLE | kLamp);
  // The three lamp holders have no WS_VISIBLE. They only hold the icons that ShowLight copies into
  // the two visible lights.
  c.igGray = make("igGray", L"STATIC", L"", kLamp);
  c.igGreen = make("igGreen", L"STATIC", L"", kLamp);
  c.igRed = make("igRed", L"STATIC", L"", kLamp);
  c.leSendCountLabel = make("leSendCountLabel", L"STATIC", LoadText(IDS_SEND_COUNT), kLabel);
  c.leSendCount = make("leSendCount", L"EDIT", L"0", kField);
  c.leWtRemainTimeLabel = make("leWtRemainTimeLabel", L"STATIC", LoadText(IDS_REMAIN_TIME), kLabel);
  c.leWtRemainTime = make("leWtRemainTime", L"EDIT", L"", kField);
  c.btnSet = make("btnSet", L"BUTTON", LoadText(IDS_BTN_SET), kButton, IDC_BTN_SET);
  c.btnRun = make("btnRun", L"BUTTON", LoadText(IDS_BTN_RUN), kButton, IDC_BTN_RUN);
  c.btnStop =
      make("btnStop", L"BUTTON", LoadText(IDS_BTN_STOP), kButton | WS_DISABLED, IDC_BTN_STOP);
  c.btnExit = make("btnExit", L"BUTTON", LoadText(IDS_BTN_EXIT), kButton, IDC_BTN_EXIT);
  c.GroupBox1 = make("GroupBox1", L"BUTTON", LoadText(IDS_GROUP_LOG),
                     WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX);
  c.GroupBox3 = make("GroupBox3", L"BUTTON", LoadText(IDS_GROUP_STATE),
                     WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX);

  // The tooltip is owned by window_, so it goes when the main window is destroyed.
  c.hints =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_.get(), nullptr, instance, nullptr);
  auto hint = [&](HWND control, UINT textId) {
    std::wstring text = LoadText(textId);  // the tip keeps a copy
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND makes uId the control's handle. TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages itself, with no relaying by this window.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_.get();
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    ::SendMessageW(c.hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  };
  hint(c.btnSet, IDS_SET_HINT);
  hint(c.igDbStatus, IDS_LIGHT_HINT);
  hint(c.igConnectStatus, IDS_LIGHT_HINT);
}

void TfrmPelvarMain::MakeLook() {
  Controls& c = *controls_;
  // old takes the previous fonts and icons and frees them only when MakeLook ends, after every
  // control has been sent the new ones.
  Controls old;
  std::swap(old.baseFont, c.baseFont);
  std::swap(old.headingFont, c.headingFont);
  std::swap(old.headerFont, c.headerFont);
  std::swap(old.counterFont, c.counterFont);
  std::swap(old.grayLamp, c.grayLamp);
  std::swap(old.greenLamp, c.greenLamp);
  std::swap(old.redLamp, c.redLamp);
  std::swap(old.decoration, c.decoration);
  std::swap(old.setPicture, c.setPicture);
  std::swap(old.runPicture, c.runPicture);
  std::swap(old.stopPicture, c.stopPicture);
  std::swap(old.stopGreyedPicture, c.stopGreyedPicture);
  std::swap(old.exitPicture, c.exitPicture);
  std::swap(old.smallIcon, c.smallIcon);
  std::swap(old.largeIcon, c.largeIcon);

  c.baseFont = gdi::ChineseFont(12, dpi_);
  c.headingFont = gdi::ChineseFont(14, dpi_, true);
  c.headerFont = gdi::ChineseFont(16, dpi_);
  c.counterFont = gdi::ChineseFont(14, dpi_, true);
  // Every named control gets the base font, buttons and group boxes included; the lines below then
  // give the heading, header and counters their own.
  for (const auto& [name, control] : byName_)
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(c.baseFont.get()), FALSE);
  ::SendMessageW(c.Label3, WM_SETFONT, reinterpret_cast<WPARAM>(c.headingFont.get()), FALSE);
  ::SendMessageW(c.Label2, WM_SETFONT, reinterpret_cast<WPARAM>(c.headerFont.get()), FALSE);
  for (HWND field : {c.leSendCount, c.leWtRemainTime})
    ::SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(c.counterFont.get()), FALSE);

  // Sizes at 96 dpi are 20 for lamps and 16 for button pictures, for example 30 and 24 at 144 dpi.
  const int lamp = Scale(20), button = Scale(16);
  c.grayLamp.reset(LoadPicture(IDI_LAMP_GRAY, lamp));
  c.greenLamp.reset(LoadPicture(IDI_LAMP_GREEN, lamp));
  c.redLamp.reset(LoadPicture(IDI_LAMP_RED, lamp));
  SetIcon(c.igGray, c.grayLamp.get());
  SetIcon(c.igGreen, c.greenLamp.get());
  SetIcon(c.igRed, c.redLamp.get());
  // ShowLight copies the holder's current icon, so the two visible lights are set again to take
  // the reloaded lamps.
  ShowLight(upload::Light::kRelayDatabase, presenter_.LightOf(upload::Light::kRelayDatabase));
  ShowLight(upload::Light::kConnection, presenter_.LightOf(upload::Light::kConnection));
  c.decoration.reset(LoadPicture(IDI_DECORATION, Scale(32)));
  SetIcon(c.imgOk, c.decoration.get());
  c.setPicture.reset(LoadPicture(IDI_BUTTON_SETTINGS, button));
  c.runPicture.reset(LoadPicture(IDI_BUTTON_RUN, button));
  c.stopPicture.reset(LoadPicture(IDI_BUTTON_STOP, button));
  c.stopGreyedPicture.reset(LoadPicture(IDI_BUTTON_STOP_GREYED, button));
  c.exitPicture.reset(LoadPicture(IDI_BUTTON_EXIT, button));
  SetButtonIcon(c.btnSet, c.setPicture.get());
  SetButtonIcon(c.btnRun, c.runPicture.get());
  SetButtonIcon(c.btnStop,
                presenter_.IsRunning() ? c.stopPicture.get() : c.stopGreyedPicture.get());
  SetButtonIcon(c.btnExit, c.exitPicture.get());

  SetProgramIcons(window_.get(), c.smallIcon, c.largeIcon);
  // While the tray icon is shown, it is switched to the new small icon.
  if (trayAdded_) {
    NOTIFYICONDATAW data = TrayRecord(window_.get(), NIF_ICON);
    data.hIcon = c.smallIcon.get();
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
  }
  ::InvalidateRect(window_.get(), nullptr, TRUE);
}

// Called by the constructor, on WM_SIZE and on a dpi change. Fixed numbers are pixels at 96 dpi
// and pass through Scale; width and height are already device pixels.
void TfrmPelvarMain::Layout() {
  Controls& c = *controls_;
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  const int width = client.right, height = client.bottom;
  auto label = [](HWND control, int x, int y) {
    SIZE size = TextSize(control);
    Place(control, x, y, size.cx, size.cy);
  };

  // Panel2: 59 high along the top, imgOk (62 x 59) at its right edge.
  label(c.Label3, Scale(8), Scale(4));
  label(c.Label4, Scale(64), Scale(21));
  Place(c.Label2, Scale(104), Scale(40), Scale(450), FontHeight(c.headerFont.get()));
  // imgOk is anchored to the right edge, so it follows the window's width.
  Place(c.imgOk, width - Scale(62), 0, Scale(62), Scale(59));

  // Panel1 (41 high) along the bottom, GroupBox3 (49 high) above it,
  // GroupBox1 with memoLog filling what is left between.
  const int panel1 = height - Scale(41);
  // For a client area 400 high at 96 dpi: panel1 = 359 and group3 = 310, so GroupBox1 spans 59 to
  // 310 and is 251 high.
  const int group3 = panel1 - Scale(49);
  const int group1 = Scale(59);
  Place(c.GroupBox1, 0, group1, width, group3 - group1);
  const int caption = FontHeight(c.baseFont.get());
  // memoLog starts one pixel below the group box caption, whose height is the base font's line
  // height, and sits 2 pixels in from each side.
  Place(c.memoLog, Scale(2), group1 + caption + Scale(1), width - Scale(4),
        group3 - group1 - caption - Scale(3));

  Place(c.GroupBox3, 0, group3, width, Scale(49));
  label(c.Label1, Scale(19), group3 + Scale(22));
  Place(c.igDbStatus, Scale(108), group3 + Scale(17), Scale(20), Scale(20));
  label(c.Label6, Scale(139), group3 + Scale(22));
  Place(c.igConnectStatus, Scale(253), group3 + Scale(17), Scale(20), Scale(20));
  Place(c.igGray, Scale(290), group3 + Scale(15), Scale(20), Scale(20));
  Place(c.igGreen, Scale(322), group3 + Scale(15), Scale(20), Scale(20));
  Place(c.igRed, Scale(352), group3 + Scale(15), Scale(20), Scale(20));
  // A caption label sits 3 pixels left of its field, centred on its height.
  auto field = [&](HWND edit, HWND caption, int x, int fieldWidth) {
    const int y = group3 + Scale(19), fieldHeight = Scale(21);
    // For leSendCount at 96 dpi, the field spans 430 to 485. A label 12 high sits (21 - 12) / 2 =
    // 4 pixels lower and ends at 427.
    Place(edit, Scale(x), y, Scale(fieldWidth), fieldHeight);
    SIZE size = TextSize(caption);
    Place(caption, Scale(x) - Scale(3) - size.cx, y + (fieldHeight - size.cy) / 2, size.cx,
          size.cy);
  };
  field(c.leSendCount, c.leSendCountLabel, 430, 55);
  field(c.leWtRemainTime, c.leWtRemainTimeLabel, 568, 27);

  Place(c.btnSet, Scale(5), panel1 + Scale(8), Scale(75), Scale(25));
  Place(c.btnRun, Scale(104), panel1 + Scale(8), Scale(75), Scale(25));
  Place(c.btnStop, Scale(203), panel1 + Scale(8), Scale(75), Scale(25));
  // Panel3: 185 wide at the right edge of Panel1.
  Place(c.btnExit, width - Scale(185) + Scale(99), panel1 + Scale(8), Scale(75), Scale(25));
  ::InvalidateRect(window_.get(), nullptr, TRUE);
}

HWND TfrmPelvarMain::Control(const std::string& name) const {
  auto found = byName_.find(name);
  // An unknown name gives null.
  return found == byName_.end() ? nullptr : found->second;
}

void TfrmPelvarMain::ShowTitle(const std::string& title) {
  ::SetWindowTextW(window_.get(), Widen(title).c_str());
}

void TfrmPelvarMain::ShowTrayIcon(bool add) {
  NOTIFYICONDATAW data = TrayRecord(window_.get(), NIF_MESSAGE | NIF_ICON | NIF_TIP);
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = controls_->smallIcon.get();
  // The stored tip goes with the record, so an icon added later shows the latest text set through
  // ShowTrayTip.
  CopyField(data.szTip, trayTip_);
  ::Shell_NotifyIconW(add ? NIM_ADD : NIM_DELETE, &data);
  // trayAdded_ decides whether tips, balloons and the shell's restart touch the icon.
  trayAdded_ = add;
}

void TfrmPelvarMain::ShowTrayTip(const std::string& tip) {
  // The tip is stored even without an icon, for the next ShowTrayIcon(true).
  trayTip_ = tip;
  if (!trayAdded_)
    return;
  NOTIFYICONDATAW data = TrayRecord(window_.get(), NIF_TIP);
  CopyField(data.szTip, trayTip_);
  ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TfrmPelvarMain::ShowBalloon(const std::string& title, const std::string& text) {
  if (!trayAdded_)
    return;
  NOTIFYICONDATAW data = TrayRecord(window_.get(), NIF_INFO);
  data.dwInfoFlags = NIIF_WARNING;
  CopyField(data.szInfoTitle, title);
  CopyField(data.szInfo, text);
  ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TfrmPelvarMain::ShowRunState(bool running) {
  Controls& c = *controls_;
  ::EnableWindow(c.btnStop, running ? TRUE : FALSE);
  ::EnableWindow(c.btnRun, running ? FALSE : TRUE);
  ::EnableMenuItem(popupMenu_, IDM_POP_STOP, MF_BYCOMMAND | (running ? MF_ENABLED : MF_GRAYED));
  ::EnableMenuItem(popupMenu_, IDM_POP_STAR, MF_BYCOMMAND | (running ? MF_GRAYED : MF_ENABLED));
  // MakeLook chooses between the same two pictures from presenter_.IsRunning, so a dpi change
  // keeps this choice.
  SetButtonIcon(c.btnStop, running ? c.stopPicture.get() : c.stopGreyedPicture.get());
}

void TfrmPelvarMain::ShowWindow() {
  ::ShowWindow(window_.get(), SW_SHOW);
}

bool TfrmPelvarMain::Close() {
  // A false answer from the presenter leaves the window shown. Otherwise it is only hidden, not
  // destroyed, and onClosed, when set, decides what follows.
  if (!presenter_.CloseQuery())
    return false;
  ::ShowWindow(window_.get(), SW_HIDE);
  if (onClosed)
    onClosed();
  return true;
}

void TfrmPelvarMain::HideToTray() {
  ShowTrayIcon(true);
  ::ShowWindow(window_.get(), SW_HIDE);
}

void TfrmPelvarMain::OnCommand(int id) {
  switch (id) {
    case IDC_BTN_SET:
    case IDM_POP_SET:
      presenter_.btnSetClick();
      break;
    case IDC_BTN_RUN:
    case IDM_POP_STAR:
      presenter_.btnRunClick();
      break;
    case IDC_BTN_STOP:
    case IDM_POP_STOP:
      presenter_.btnStopClick();
      break;
    case IDC_BTN_EXIT:
    case IDM_POP_EXIT:
      presenter_.btnExitClick();
      break;
    case IDM_POP_SHOW:
      presenter_.popMenuShowClick();
      break;
    case IDM_POP_REFUSED:
      presenter_.popMenuRefusedClick();
      break;
    default:
      break;
  }
}

void TfrmPelvarMain::OnTrayMessage(LPARAM lParam) {
  // The tray's messages still arrive while a modal box or dialog has the
  // window disabled: the icon then only brings that box to the front.
  if (!::IsWindowEnabled(window_.get())) {
    const UINT click = LOWORD(lParam);
    if (click == WM_LBUTTONDOWN || click == WM_RBUTTONDOWN)
      ::SetForegroundWindow(::GetLastActivePopup(window_.get()));
    return;
  }
  // A left click shows the window; a right click opens the popup menu at the cursor.
  switch (LOWORD(lParam)) {
    case WM_LBUTTONDOWN:
      presenter_.popMenuShowClick();
      break;
    case WM_RBUTTONDOWN: {
      ::SetForegroundWindow(window_.get());
      POINT cursor{};
      ::GetCursorPos(&cursor);
      ::TrackPopupMenu(popupMenu_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0,
                       window_.get(), nullptr);
      // Lets the menu close when the operator clicks elsewhere next time.
      ::PostMessageW(window_.get(), WM_NULL, 0, 0);
      break;
    }
    case NIN_BALLOONUSERCLICK:
      presenter_.BalloonClicked();
      break;
    default:
      break;
  }
}

LRESULT CALLBACK TfrmPelvarMain::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  // WM_NCCREATE carries the self pointer given to CreateTopLevel, and the pointer is stored in the
  // window's user data. Messages that arrive before it find null there.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TfrmPelvarMain*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Until CreateControls has made btnExit, messages go straight to DefWindowProcW, so no handler
  // runs on half-built controls.
  if (self == nullptr || self->controls_->btnExit == nullptr)
    return ::DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT TfrmPelvarMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // A registered message number is known only at run time, so it cannot be a case label and is
  // tested before the switch.
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    OnTaskbarCreated();
    return 0;
  }
  switch (message) {
    case kTrayMessage:
      OnTrayMessage(lParam);
      return 0;
    case WM_COMMAND:
      // lParam 0 means a menu or an accelerator. Only menu commands, with a high word of 0, are
      // taken; from controls only BN_CLICKED is taken.
      if (lParam == 0 ? HIWORD(wParam) == 0 : HIWORD(wParam) == BN_CLICKED)
        OnCommand(LOWORD(wParam));
      return 0;
    case WM_SYSCOMMAND:
      if (OnSysCommand(wParam))
        return 0;
      // System commands other than minimising go on to DefWindowProcW.
      break;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_QUERYENDSESSION:
      // The presenter's answer tells Windows whether the session may end.
      return presenter_.CloseQuery() ? TRUE : FALSE;
    case WM_ENDSESSION:
      OnEndSession(wParam != FALSE);
      return 0;
    case WM_CTLCOLORSTATIC:
      if (HBRUSH brush =
              OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
        return reinterpret_cast<LRESULT>(brush);
      break;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_DPICHANGED:
      // HIWORD(wParam) is the new vertical dpi, and lParam points to the rectangle Windows
      // suggests.
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DESTROY:
      // FormDestroy.
      ShowTrayIcon(false);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_.get(), message, wParam, lParam);
}

void TfrmPelvarMain::OnTaskbarCreated() {
  // The shell started again and forgot the icon.
  if (trayAdded_)
    ShowTrayIcon(true);
}

bool TfrmPelvarMain::OnSysCommand(WPARAM command) {
  // Minimising only hides the window; it lives on in the tray.
  if (command != SC_MINIMIZE)
    return false;
  HideToTray();
  return true;
}

void TfrmPelvarMain::OnEndSession(bool ending) {
  if (!ending)
    return;
  ShowTrayIcon(false);
  if (onClosed)
    onClosed();
}

HBRUSH TfrmPelvarMain::OnCtlColorStatic(HDC dc, HWND control) {
  Controls& c = *controls_;
  // Panel2's statics get white to match the strip that OnPaint fills; Label2 is blue and the
  // others black.
  if (control == c.Label3 || control == c.Label4 || control == c.Label2 || control == c.imgOk) {
    ::SetTextColor(dc, control == c.Label2 ? kBlue : kBlack);
    ::SetBkColor(dc, kWhite);
    return c.white.get();
  }
  // A read-only edit asks its parent through WM_CTLCOLORSTATIC. Window colours make the log look
  // like a writable edit.
  if (control == c.memoLog) {
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    return ::GetSysColorBrush(COLOR_WINDOW);
  }
  if (control == c.leSendCount || control == c.leWtRemainTime || control == c.Label1 ||
      control == c.Label6) {
    // The counters are navy and green on the button face colour, as is the text of Label1 and
    // Label6.
    COLORREF text = control == c.leSendCount      ? kNavy
                    : control == c.leWtRemainTime ? kGreen
                                                  : kBlack;
    ::SetTextColor(dc, text);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return ::GetSysColorBrush(COLOR_BTNFACE);
  }
  return nullptr;
}

void TfrmPelvarMain::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window_.get(), &paint);
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  // Only the 59-pixel Panel2 strip is painted. The rest keeps the class background, COLOR_BTNFACE.
  RECT panel2{0, 0, client.right, Scale(59)};
  ::FillRect(dc, &panel2, controls_->white.get());
  ::EndPaint(window_.get(), &paint);
}

void TfrmPelvarMain::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  // The look is rebuilt before the resize, because SetWindowPos sends WM_SIZE and Layout then
  // measures the new fonts. The explicit Layout covers a move that leaves the size unchanged.
  MakeLook();
  ::SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

void TfrmPelvarMain::AppendLogLine(const std::string& text) {
  // Every line ends with a break; the edit control breaks lines only at
  // CR LF, so a text's own breaks of any form become that.
  std::wstring wide = Widen(text);
  std::wstring line;
  line.reserve(wide.size() + 2);
  // Trace: "a\rb\nc" becomes "a\r\nb\r\nc", and the final break is added below; a CR LF pair is
  // kept as one break. Zero characters are dropped.
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\r' || wide[i] == L'\n') {
      if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n')
        ++i;
      line += L"\r\n";
    } else if (wide[i] != L'\0') {
      line += wide[i];
    }
  }
  line += L"\r\n";
  HWND memo = controls_->memoLog;
  // The empty selection at the end makes EM_REPLACESEL append. FALSE keeps the insertion out of
  // the undo buffer.
  const int length = ::GetWindowTextLengthW(memo);
  ::SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

void TfrmPelvarMain::ClearLog() {
  ::SetWindowTextW(controls_->memoLog, L"");
}

int TfrmPelvarMain::LogLineCount() {
  // The edit control counts displayed rows, wrapped ones included, and the
  // empty row after the text's last break, which is not a line.
  HWND memo = controls_->memoLog;
  if (::GetWindowTextLengthW(memo) == 0)
    return 0;
  // Two appended lines, "x\r\ny\r\n", give three rows, which is 2 lines.
  return static_cast<int>(::SendMessageW(memo, EM_GETLINECOUNT, 0, 0)) - 1;
}

void TfrmPelvarMain::ShowLight(upload::Light light, upload::LightColour colour) {
  Controls& c = *controls_;
  const bool relay = light == upload::Light::kRelayDatabase;
  // Any colour other than green or red takes the grey lamp.
  HWND holder = c.igGray;
  if (colour == upload::LightColour::kGreen)
    holder = c.igGreen;
  if (colour == upload::LightColour::kRed)
    holder = c.igRed;
  auto picture = reinterpret_cast<HICON>(::SendMessageW(holder, STM_GETIMAGE, IMAGE_ICON, 0));
  SetIcon(relay ? c.igDbStatus : c.igConnectStatus, picture);
}

void TfrmPelvarMain::ShowSentCount(std::int64_t count) {
  ::SetWindowTextW(controls_->leSendCount, std::to_wstring(count).c_str());
}

void TfrmPelvarMain::ShowRemainingTime(int seconds) {
  ::SetWindowTextW(controls_->leWtRemainTime, std::to_wstring(seconds).c_str());
}

void TfrmPelvarMain::SetRemainingTimeVisible(bool visible) {
  ::ShowWindow(controls_->leWtRemainTime, visible ? SW_SHOWNA : SW_HIDE);
  ::ShowWindow(controls_->leWtRemainTimeLabel, visible ? SW_SHOWNA : SW_HIDE);
}

void TfrmPelvarMain::SetHeaderLabel(const std::string& text) {
  ::SetWindowTextW(controls_->Label2, Widen(text).c_str());
}

}  // namespace pelvar::win32
