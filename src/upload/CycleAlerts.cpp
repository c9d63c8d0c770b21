/*
 * Turns each finished upload cycle into at most one tray balloon and keeps the last outcome for
 * the tooltip. Observe counts cycles in a row that missed the server or relay and tracks whether
 * the unreachable and refusal balloons have been shown. A shown balloon stays silent until its
 * condition clears. Tooltip only reads what Observe stored.
 */
#include "upload/CycleAlerts.h"

#include "text/Regional.h"

namespace pelvar::upload {

std::optional<std::string> CycleAlerts::Observe(const CycleOutcome& outcome) {
  last_ = outcome;
  const bool reached = outcome.serverReached && outcome.relayReached;
  std::optional<std::string> balloon;
  bool refusalBalloon = false;
  if (reached) {
    unreachableInARow_ = 0;
    unreachableShown_ = false;
  } else if (++unreachableInARow_ >= kUnreachableCycles && !unreachableShown_) {
    unreachableShown_ = true;
    balloon = "连续 " + std::to_string(unreachableInARow_) + " 个上传周期无法连接" +
              (outcome.serverReached ? "中转库" : "监管服务器") + "，请检查网络和设置。";
  }
  if (outcome.refused > 0) {
    // When the unreachable balloon wins this cycle, refusalShown_ stays false, so the refusal
    // balloon can still come on a later cycle.
    if (!refusalShown_ && !balloon) {
      refusalShown_ = true;
      refusalBalloon = true;
      balloon = "本次上传有 " + std::to_string(outcome.refused) +
                " 行被监管平台拒绝（标记为 100），可用 pelvar-cli rejected 查看。";
    }
  } else if (outcome.serverReached) {
    refusalShown_ = false;
  }
  if (balloon)
    lastBalloonRefusal_ = refusalBalloon;
  return balloon;
}

std::string CycleAlerts::Tooltip(std::string_view title, bool running) const {
  std::string tip(title);
  tip += running ? "\n正在上传" : "\n已停止上传";
  if (!last_)
    return tip;
  // A negative pending count is left out of the tooltip.
  if (last_->pending >= 0)
    tip += "\n待上传 " + std::to_string(last_->pending) + " 行";
  tip += "\n上次 " + text::TimeStamp(last_->time) + " ";
  // The outcome is chosen in order: server unreachable, relay error, refused rows, and finally
  // done.
  if (!last_->serverReached)
    tip += "无法连接服务器";
  else if (!last_->relayReached)
    tip += "中转库出错";
  else if (last_->refused > 0)
    tip += "被拒 " + std::to_string(last_->refused) + " 行";
  else
    tip += "完成";
  return tip;
}

}  // namespace pelvar::upload
