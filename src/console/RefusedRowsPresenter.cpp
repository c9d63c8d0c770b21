/*
 * Drives the refused-rows window, with every handler run inside Guarded so that an escaping
 * exception ends in the general error box. Open and btnRefreshClick both go through Reload, which
 * replaces rows_ from the source and redraws the list. rows_ therefore matches what the view last
 * showed, and the view's selection indexes point into it. btnRequeueClick checks in order: the
 * selection, then the access password, then the requeue, then a reload.
 */
#include "console/RefusedRowsPresenter.h"

#include "config/SettingsStore.h"
#include "console/AccessPassword.h"
#include "console/Guards.h"
#include "console/OperatorBoxes.h"

namespace pelvar::console {

RefusedRowsPresenter::RefusedRowsPresenter(RefusedRowsView& view, platform::MessageBoxes& boxes,
                                           InputBoxes& inputBoxes, RefusedRowsSource& source)
    : view_(view), boxes_(boxes), inputBoxes_(inputBoxes), source_(source) {}

template <typename Handler>
void RefusedRowsPresenter::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowGeneralError(boxes_, error.what());
  }
}

void RefusedRowsPresenter::Reload() {
  rows_ = source_.Read();
  view_.ShowRows(rows_, "共 " + std::to_string(rows_.size()) + " 行被拒");
}

void RefusedRowsPresenter::Open() {
  Guarded([&] {
    view_.ShowWindow();
    Reload();
  });
}

void RefusedRowsPresenter::btnRefreshClick() {
  Guarded([&] { Reload(); });
}

void RefusedRowsPresenter::btnRequeueClick() {
  Guarded([&] {
    std::vector<upload::RefusedRow> chosen;
    // Indexes at or past the end of rows_ are dropped rather than read.
    for (std::size_t index : view_.SelectedRows()) {
      if (index < rows_.size())
        chosen.push_back(rows_[index]);
    }
    if (chosen.empty()) {
      boxes_.Show("请先选择要重新上传的记录。", config::kMessageCaption,
                  platform::MessageIcon::kInformation);
      return;
    }
    if (!AccessGranted(inputBoxes_.InputBox(kPasswordCaption, "请输入密码重新上传")))
      return;
    long long changed = 0;
    bool refused = false;
    for (const upload::RequeueResult& result : source_.Requeue(chosen)) {
      changed += result.changed;
      // One result whose changed count differs from its expected count marks the whole request as
      // refused. changed still sums every result.
      refused = refused || result.changed != result.expected;
    }
    if (refused) {
      boxes_.Show("记录在此期间已有变化，未作改动，请刷新后再试。", config::kMessageCaption,
                  platform::MessageIcon::kInformation);
    } else {
      boxes_.Show("已将 " + std::to_string(changed) + " 行设回待上传，下一个上传周期发送。",
                  config::kMessageCaption, platform::MessageIcon::kInformation);
    }
    Reload();
  });
}

}  // namespace pelvar::console
