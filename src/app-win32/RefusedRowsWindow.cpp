#include "app-win32/RefusedRowsWindow.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app-win32/Resources.h"
#include "platform/WindowsText.h"
#include "text/Error.h"

namespace pelvar::win32 {

using platform::windows_text::Widen;

namespace {

constexpr wchar_t kClassName[] = L"RefusedRowsWindow";

// The columns at 96 dpi, in the order 表, 键, 原因, 日期.
constexpr struct {
  UINT text;
  int width;
} kColumns[] = {{IDS_REFUSED_COL_TABLE, 110},
                {IDS_REFUSED_COL_KEYS, 240},
                {IDS_REFUSED_COL_REASON, 280},
                {IDS_REFUSED_COL_DAY, 85}};

void Place(HWND control, int x, int y, int width, int height) {
  ::SetWindowPos(control, nullptr, x, y, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

RefusedRowsWindow::RefusedRowsWindow(platform::MessageBoxes& boxes, console::InputBoxes& inputBoxes,
                                     std::unique_ptr<console::RefusedRowsSource> source)
    : source_(std::move(source)), presenter_(*this, boxes, inputBoxes, *source_) {
  INITCOMMONCONTROLSEX common{sizeof(common), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&common);
  window_ = gdi::CreateTopLevel(
      kClassName, &RefusedRowsWindow::WindowProc, LoadText(IDS_REFUSED_CAPTION),
      {CW_USEDEFAULT, CW_USEDEFAULT, 770, 440}, this, "The refused-rows window", dpi_);
  CreateControls();
  MakeLook();
  Layout();
}

RefusedRowsWindow::~RefusedRowsWindow() {
  // First, while every member its last messages reach is still there.
  window_.reset();
}

int RefusedRowsWindow::Scale(int pixels) const {
  return gdi::Scale(pixels, dpi_);
}

void RefusedRowsWindow::CreateControls() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  auto make = [&](const wchar_t* windowClass, const std::wstring& text, DWORD style, int id,
                  DWORD exStyle = 0) {
    return ::CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0,
                             0, 0, 0, window_.get(),
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  count_ = make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, IDC_REFUSED_COUNT);
  // Virtual: the list asks for the texts of the rows it shows, so any number
  // of rows shows at once.
  list_ = make(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
               IDC_REFUSED_LIST, WS_EX_CLIENTEDGE);
  ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  int index = 0;
  for (const auto& column : kColumns) {
    std::wstring text = LoadText(column.text);
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    header.pszText = text.data();
    header.cx = Scale(column.width);
    header.iSubItem = index;
    ::SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&header));
    ++index;
  }
  requeue_ = make(L"BUTTON", LoadText(IDS_REFUSED_REQUEUE), WS_TABSTOP | BS_PUSHBUTTON,
                  IDC_REFUSED_REQUEUE);
  refresh_ = make(L"BUTTON", LoadText(IDS_REFUSED_REFRESH), WS_TABSTOP | BS_PUSHBUTTON,
                  IDC_REFUSED_REFRESH);
}

void RefusedRowsWindow::MakeLook() {
  // The main window's base font.
  gdi::Font old = std::exchange(font_, gdi::ChineseFont(12, dpi_));
  for (HWND control : {count_, list_, requeue_, refresh_})
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  int index = 0;
  for (const auto& column : kColumns)
    ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index++), Scale(column.width));

  SetProgramIcons(window_.get(), smallIcon_, largeIcon_);
}

void RefusedRowsWindow::Layout() {
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  const int width = client.right, height = client.bottom;
  const int margin = Scale(8), buttonWidth = Scale(75), buttonHeight = Scale(25);
  const int line = gdi::FontHeight(font_.get());
  Place(count_, margin, margin, width - 2 * margin, line);
  const int listTop = margin + line + Scale(6);
  const int buttonTop = height - margin - buttonHeight;
  Place(list_, margin, listTop, width - 2 * margin, buttonTop - margin - listTop);
  Place(refresh_, width - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight);
  Place(requeue_, width - 2 * (margin + buttonWidth), buttonTop, buttonWidth, buttonHeight);
}

HWND RefusedRowsWindow::Control(const std::string& name) const {
  if (name == "lvRows")
    return list_;
  if (name == "lblCount")
    return count_;
  if (name == "btnRequeue")
    return requeue_;
  if (name == "btnRefresh")
    return refresh_;
  return nullptr;
}

void RefusedRowsWindow::ShowRows(const std::vector<upload::RefusedRow>& rows,
                                 const std::string& countText) {
  // A virtual list keeps its selection across a new count.
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  rows_ = &rows;
  ::SendMessageW(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows.size()), 0);
  ::InvalidateRect(list_, nullptr, TRUE);
  ::SetWindowTextW(count_, Widen(countText).c_str());
}

std::vector<std::size_t> RefusedRowsWindow::SelectedRows() {
  std::vector<std::size_t> selected;
  int index = -1;
  while ((index = static_cast<int>(::SendMessageW(list_, LVM_GETNEXTITEM,
                                                  static_cast<WPARAM>(index), LVNI_SELECTED))) >= 0)
    selected.push_back(static_cast<std::size_t>(index));
  return selected;
}

void RefusedRowsWindow::ShowWindow() {
  HWND window = window_.get();
  ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(window);
}

void RefusedRowsWindow::OnCommand(int id) {
  if (id != IDC_REFUSED_REQUEUE && id != IDC_REFUSED_REFRESH)
    return;
  // The boxes belong to the main window: while one asks, this window takes
  // no second click.
  HWND window = window_.get();
  ::EnableWindow(window, FALSE);
  if (id == IDC_REFUSED_REQUEUE)
    presenter_.btnRequeueClick();
  else
    presenter_.btnRefreshClick();
  ::EnableWindow(window, TRUE);
  if (::IsWindowVisible(window)) {
    ::SetForegroundWindow(window);
    ::SetFocus(list_);
  }
}

void RefusedRowsWindow::OnGetDispInfo(NMLVDISPINFOW& info) {
  LVITEMW& item = info.item;
  if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0)
    return;
  item.pszText[0] = L'\0';
  if (rows_ == nullptr || item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= rows_->size())
    return;
  const upload::RefusedRow& row = (*rows_)[static_cast<std::size_t>(item.iItem)];
  std::wstring text;
  switch (item.iSubItem) {
    case 0:
      text = Widen(std::string(row.table));
      break;
    case 1:
      text = Widen(row.KeyText());
      break;
    case 2:
      text = Widen(row.ReasonText());
      break;
    case 3:
      text = Widen(row.day);
      break;
    default:
      break;
  }
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
  std::copy_n(text.begin(), length, item.pszText);
  item.pszText[length] = L'\0';
}

void RefusedRowsWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  MakeLook();
  ::SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

LRESULT CALLBACK RefusedRowsWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<RefusedRowsWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->refresh_ == nullptr)
    return ::DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT RefusedRowsWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED)
        OnCommand(LOWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == list_ && header->code == LVN_GETDISPINFOW)
        OnGetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
      return 0;
    }
    case WM_CLOSE:
      ::ShowWindow(window_.get(), SW_HIDE);
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_.get(), message, wParam, lParam);
}

}  // namespace pelvar::win32
