#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "console/InputBox.h"
#include "console/RefusedRowsPresenter.h"
#include "platform/MessageBox.h"

class QLabel;
class QPushButton;
class QTableView;

namespace pelvar::app {

// The refused rows as the list shows them: it reads the presenter's vector
// in place, so opening with 100k rows makes no per-cell objects. Columns
// 表, 键 (the key texts joined with a blank), 原因 (the server's message, or
// a note when the journal has no line for the row) and 日期.
class RefusedRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Shows rows, which must live until the next call.
  void SetRows(const std::vector<upload::RefusedRow>& rows);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  const std::vector<upload::RefusedRow>* rows_ = nullptr;
};

// The refused-rows window "被拒记录": a top-level window, not modal, made
// once and shown again (and read again) at every open. What its buttons do
// is decided by its console::RefusedRowsPresenter over source. Ctrl+C copies
// the selected rows as text, one line each, the columns separated by tabs.
// Borrows boxes and inputBoxes; owns source.
class RefusedRowsWindow : public QWidget, public console::RefusedRowsView {
  Q_OBJECT

 public:
  RefusedRowsWindow(platform::MessageBoxes& boxes, console::InputBoxes& inputBoxes,
                    std::unique_ptr<console::RefusedRowsSource> source, QWidget* parent = nullptr);
  ~RefusedRowsWindow() override;

  // The tray menu's "被拒记录" and the refusal balloon come here.
  void Open() { presenter_.Open(); }
  console::RefusedRowsPresenter& Presenter() { return presenter_; }

  // console::RefusedRowsView.
  void ShowRows(const std::vector<upload::RefusedRow>& rows, const std::string& countText) override;
  std::vector<std::size_t> SelectedRows() override;
  void ShowWindow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CopySelection();

  std::unique_ptr<console::RefusedRowsSource> source_;
  console::RefusedRowsPresenter presenter_;
  RefusedRowsModel* model_;
  QLabel* lblCount_;
  QTableView* lvRefused_;
  QPushButton* btnRequeue_;
  QPushButton* btnRefresh_;
};

}  // namespace pelvar::app
