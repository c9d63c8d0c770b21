#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/InputBox.h"
#include "platform/MessageBox.h"
#include "upload/RefusedRows.h"

namespace pelvar::console {

// What the refused-rows presenter asks of its window: drawing only. Each
// window program implements it over a list control (virtual, so that 100k
// rows show at once) with the columns 表, 键, 原因, 日期, a count label, a
// "重新上传" button and a "刷新" button.
class RefusedRowsView {
 public:
  virtual ~RefusedRowsView() = default;

  // Replaces the list with rows (kept alive by the presenter until the next
  // call) and the count label with countText.
  virtual void ShowRows(const std::vector<upload::RefusedRow>& rows,
                        const std::string& countText) = 0;
  // The indexes (into the rows last shown) the operator selected.
  virtual std::vector<std::size_t> SelectedRows() = 0;
  // Shows the window and brings it to the front.
  virtual void ShowWindow() = 0;
};

// Where the presenter reads and changes rows: a relay connection opened with
// the saved settings for each use (never the running upload's), and the
// journal. Tests give their own.
class RefusedRowsSource {
 public:
  virtual ~RefusedRowsSource() = default;
  // Throws with the message to show (the missing-settings text, the
  // database's error).
  virtual std::vector<upload::RefusedRow> Read() = 0;
  virtual std::vector<upload::RequeueResult> Requeue(
      const std::vector<upload::RefusedRow>& rows) = 0;
};

// The source over the saved settings, the relay database and the journal.
std::unique_ptr<RefusedRowsSource> MakeSettingsRefusedRowsSource();

// The refused-rows window's behaviour, the same in both window programs.
// Every handler catches what escapes it and shows it in the general error
// box. Borrows view, boxes, inputBoxes and source.
class RefusedRowsPresenter {
 public:
  RefusedRowsPresenter(RefusedRowsView& view, platform::MessageBoxes& boxes, InputBoxes& inputBoxes,
                       RefusedRowsSource& source);

  // Reads the rows, shows them and the window.
  void Open();
  // Reads and shows the rows again.
  void btnRefreshClick();
  // "重新上传": with rows selected, asks the access password as the settings
  // do; when it matches, sets the selected rows back to pending (a running
  // upload sends them at its next cycle), says how many, and reads again.
  void btnRequeueClick();

  const std::vector<upload::RefusedRow>& Rows() const { return rows_; }

 private:
  template <typename Handler>
  void Guarded(Handler&& handler);
  void Reload();

  RefusedRowsView& view_;
  platform::MessageBoxes& boxes_;
  InputBoxes& inputBoxes_;
  RefusedRowsSource& source_;
  std::vector<upload::RefusedRow> rows_;
};

}  // namespace pelvar::console
