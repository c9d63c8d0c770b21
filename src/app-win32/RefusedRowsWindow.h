#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app-win32/Gdi.h"
#include "console/InputBox.h"
#include "console/RefusedRowsPresenter.h"
#include "platform/MessageBox.h"

namespace pelvar::win32 {

// The refused-rows window "被拒记录" on Windows: a top-level window, not
// modal, with the count label, a virtual list (表, 键, 原因, 日期; full-row
// and multiple selection) and the buttons "重新上传" and "刷新". What they do
// is decided by its console::RefusedRowsPresenter; the close box only hides
// the window, so one instance serves every opening. Lives on the thread
// that made it, which must dispatch its messages.
class RefusedRowsWindow : public console::RefusedRowsView {
 public:
  // Creates the window hidden. Borrows boxes and inputBoxes; owns source.
  // Throws Error when the window cannot be created.
  RefusedRowsWindow(platform::MessageBoxes& boxes, console::InputBoxes& inputBoxes,
                    std::unique_ptr<console::RefusedRowsSource> source);
  ~RefusedRowsWindow() override;
  RefusedRowsWindow(const RefusedRowsWindow&) = delete;
  RefusedRowsWindow& operator=(const RefusedRowsWindow&) = delete;

  HWND Handle() const { return window_.get(); }
  console::RefusedRowsPresenter& Presenter() { return presenter_; }
  // A control by its name ("lvRows", "lblCount", "btnRequeue",
  // "btnRefresh"); nullptr for a name the window does not have.
  HWND Control(const std::string& name) const;

  // console::RefusedRowsView. ShowRows clears the selection: its indexes
  // would name other rows of the new list.
  void ShowRows(const std::vector<upload::RefusedRow>& rows, const std::string& countText) override;
  std::vector<std::size_t> SelectedRows() override;
  // Shows the window (restored when minimised) in front.
  void ShowWindow() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void MakeLook();
  void Layout();
  void OnCommand(int id);
  void OnGetDispInfo(NMLVDISPINFOW& info);
  void OnDpiChanged(int dpi, const RECT& suggested);
  int Scale(int pixels) const;

  std::unique_ptr<console::RefusedRowsSource> source_;
  console::RefusedRowsPresenter presenter_;
  gdi::Window window_;
  HWND list_ = nullptr;
  HWND count_ = nullptr;
  HWND requeue_ = nullptr;
  HWND refresh_ = nullptr;
  gdi::Font font_;
  gdi::Icon smallIcon_;
  gdi::Icon largeIcon_;
  const std::vector<upload::RefusedRow>* rows_ = nullptr;  // the presenter's
  int dpi_ = 96;
};

}  // namespace pelvar::win32
