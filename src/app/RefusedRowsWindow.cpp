/*
 * Shows the refused rows in a table without copying them: RefusedRowsModel keeps a pointer to the
 * presenter's vector and builds each cell's text on demand with CellText. The Ctrl+C copy uses
 * CellText too, so the clipboard holds what the list shows. The window wires its two buttons to
 * console::RefusedRowsPresenter, which calls back into ShowRows, SelectedRows and ShowWindow; the
 * copy reads the presenter's rows through the sorted, deduplicated indices SelectedRows returns.
 */
#include "app/RefusedRowsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/PelvarFont.h"
#include "app/Pictures.h"

namespace pelvar::app {
namespace {

// kColumnCount follows the last column, so it sizes kHeadings and bounds every column loop; a new
// column goes before it.
enum Column { kTable, kKeys, kReason, kDay, kColumnCount };

const char* const kHeadings[kColumnCount] = {"表", "键", "原因", "日期"};

QString CellText(const upload::RefusedRow& row, int column) {
  switch (column) {
    case kTable:
      // Reads exactly size() bytes as UTF-8, so the text needs no terminating null.
      return QString::fromUtf8(row.table.data(), static_cast<qsizetype>(row.table.size()));
    case kKeys:
      return QString::fromStdString(row.KeyText());
    case kReason:
      return QString::fromStdString(row.ReasonText());
    case kDay:
      return QString::fromStdString(row.day);
    default:
      return {};
  }
}

}  // namespace

void RefusedRowsModel::SetRows(const std::vector<upload::RefusedRow>& rows) {
  beginResetModel();
  // Only the address is kept, so the vector must stay alive until the next call; the reset makes
  // the view drop every row and index it had cached.
  rows_ = &rows;
  endResetModel();
}

int RefusedRowsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: children of any valid index get no rows, and before the first SetRows there are
  // none at all.
  if (parent.isValid() || rows_ == nullptr)
    return 0;
  return static_cast<int>(rows_->size());
}

int RefusedRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant RefusedRowsModel::data(const QModelIndex& index, int role) const {
  // The tip shows a cell too long for its column in full.
  if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() ||
      index.row() >= rowCount())
    return {};
  return CellText((*rows_)[static_cast<std::size_t>(index.row())], index.column());
}

QVariant RefusedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= kColumnCount)
    return {};
  return QString::fromUtf8(kHeadings[section]);
}

RefusedRowsWindow::RefusedRowsWindow(platform::MessageBoxes& boxes, console::InputBoxes& inputBoxes,
                                     std::unique_ptr<console::RefusedRowsSource> source,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      source_(std::move(source)),
      presenter_(*this, boxes, inputBoxes, *source_) {
  setObjectName("frmRefusedRows");
  setWindowTitle(QStringLiteral("被拒记录"));
  setWindowIcon(ProgramIcon());
  QFont base = PelvarFont();
  base.setPixelSize(12);
  setFont(base);
  resize(880, 420);

  lblCount_ = new QLabel(this);
  lblCount_->setObjectName("lblCount");

  model_ = new RefusedRowsModel(this);
  lvRefused_ = new QTableView(this);
  lvRefused_->setObjectName("lvRefused");
  lvRefused_->setModel(model_);
  lvRefused_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvRefused_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvRefused_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the list for the buttons instead of walking its cells.
  lvRefused_->setTabKeyNavigation(false);
  lvRefused_->setWordWrap(false);
  lvRefused_->verticalHeader()->hide();
  // Fixed row heights and column widths: nothing is measured over all rows.
  lvRefused_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every row gets the font's line height plus 6 pixels.
  lvRefused_->verticalHeader()->setDefaultSectionSize(QFontMetrics(base).height() + 6);
  QHeaderView* header = lvRefused_->horizontalHeader();
  header->setHighlightSections(false);
  header->resizeSection(kTable, 110);
  header->resizeSection(kKeys, 280);
  header->resizeSection(kDay, 90);
  // The three fixed columns keep their widths, and the reason column takes whatever width is left.
  header->setSectionResizeMode(kReason, QHeaderView::Stretch);
  lvRefused_->installEventFilter(this);

  btnRequeue_ = new QPushButton(QStringLiteral("重新上传"), this);
  btnRequeue_->setObjectName("btnRequeue");
  btnRefresh_ = new QPushButton(QStringLiteral("刷新"), this);
  btnRefresh_->setObjectName("btnRefresh");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnRequeue_);
  buttons->addWidget(btnRefresh_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblCount_);
  layout->addWidget(lvRefused_, 1);
  layout->addLayout(buttons);

  console::RefusedRowsPresenter* presenter = &presenter_;
  // The lambdas hold the presenter's address; with this as context, the connections end when the
  // window is destroyed.
  connect(btnRequeue_, &QPushButton::clicked, this, [presenter] { presenter->btnRequeueClick(); });
  connect(btnRefresh_, &QPushButton::clicked, this, [presenter] { presenter->btnRefreshClick(); });
}

RefusedRowsWindow::~RefusedRowsWindow() = default;

void RefusedRowsWindow::ShowRows(const std::vector<upload::RefusedRow>& rows,
                                 const std::string& countText) {
  model_->SetRows(rows);
  lblCount_->setText(QString::fromStdString(countText));
}

std::vector<std::size_t> RefusedRowsWindow::SelectedRows() {
  std::vector<std::size_t> selected;
  for (const QItemSelectionRange& range : lvRefused_->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row)
      selected.push_back(static_cast<std::size_t>(row));
  }
  // Ranges come in the order they were selected and may overlap.
  std::sort(selected.begin(), selected.end());
  // Example: selecting rows 5 to 7 and then, with Ctrl, 2 to 6 yields 5,6,7,2,3,4,5,6, which
  // becomes 2,3,4,5,6,7.
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  return selected;
}

void RefusedRowsWindow::ShowWindow() {
  // Clearing only the minimized bit restores a minimized window and keeps a maximized one
  // maximized; raise and activateWindow then bring it to the front.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

bool RefusedRowsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvRefused_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopySelection();
    // Returning true keeps the table view from running its own copy for the same key.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void RefusedRowsWindow::CopySelection() {
  const std::vector<upload::RefusedRow>& rows = presenter_.Rows();
  QString text;
  for (std::size_t index : SelectedRows()) {
    // Indices past the current rows are skipped rather than read.
    if (index >= rows.size())
      continue;
    QStringList cells;
    for (int column = 0; column < kColumnCount; ++column)
      cells << CellText(rows[index], column);
    // Each row ends with a newline, the last one too; with nothing selected the clipboard is set
    // to an empty text.
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  QApplication::clipboard()->setText(text);
}

}  // namespace pelvar::app
