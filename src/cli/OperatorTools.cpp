/*
 * Gives the operator commands their common ground. Settings loading reports failure through
 * CliMessageBoxes, and OpenRelaySession builds on it and on ConnectRelay. The journal helpers turn
 * recent journal lines into texts and scan them for the last cycle. Phase names come from
 * upload::Describe, taken in kPhaseOrder, and JsonString quotes relay text for the --json output.
 */
#include "cli/OperatorTools.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "cli/CliMessageBoxes.h"
#include "config/SettingsStore.h"
#include "platform/UploaderLock.h"
#include "text/Strings.h"
#include "upload/ProfileFromSettings.h"

namespace pelvar::cli {

std::optional<config::RunSettings> LoadOperatorSettings() {
  config::SettingsStore store;
  config::RunSettingsLoad load = store.LoadRunSettings();
  if (!load.settings) {
    // The failure text goes through the command-line message box, so it reaches standard error as
    // one line. The empty optional is still returned to the caller.
    CliMessageBoxes boxes;
    boxes.Show(load.failure, config::kMessageCaption, platform::MessageIcon::kNone);
  }
  return load.settings;
}

void ConnectRelay(relay::RelayConnection& relay, const config::RunSettings& settings) {
  // Configure must come before Connect, so that the connection uses these settings' parameters.
  relay.Configure(config::RelayParameters(settings));
  relay.Connect();
}

std::unique_ptr<RelaySession> OpenRelaySession() {
  std::optional<config::RunSettings> settings = LoadOperatorSettings();
  if (!settings)
    return nullptr;
  // Every field is filled before the relay connects. If Connect throws, the unique_ptr frees the
  // half-built session while the error propagates to the caller.
  auto session = std::make_unique<RelaySession>();
  session->settings = *settings;
  session->profile = upload::ProfileFromSettings(*settings);
  ConnectRelay(session->relay, *settings);
  return session;
}

std::vector<std::string> RecentJournalLines(int days) {
  std::vector<std::string> texts;
  for (upload::JournalLine& line : upload::RecentJournalLines(days))
    texts.push_back(std::move(line.text));
  return texts;
}

LastCycle FindLastCycle(const std::vector<std::string>& journalLines) {
  // A cycle writes a stamped summary per reported phase, then a stamped
  // "同步！" line; refusals come before the summary of their phase.
  static const std::regex stamped(R"(^(\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d\d:\d\d) (.*)$)");
  // The last matching line wins, because every later summary or 同步！ line overwrites the result.
  // Example: refusal, refusal, summary, 同步！ gives refused 2 and completed true. A following
  // refusal and summary then give refused 1 and completed false.
  LastCycle cycle;
  int refusedSince = 0;
  std::smatch match;
  for (const std::string& line : journalLines) {
    // Refusal lines are counted before the stamp test, so they count whether or not they carry a
    // stamp.
    if (line.find(" 上传失败：") != std::string::npos) {
      ++refusedSince;
      continue;
    }
    if (!std::regex_match(line, match, stamped))
      continue;
    const std::string rest = match[2];
    const bool synchronised = rest == "同步！";
    // Stamped lines that are neither a phase summary containing "，成功：" nor 同步！ are skipped.
    if (!synchronised && rest.find("，成功：") == std::string::npos)
      continue;
    cycle.time = match[1];
    cycle.refused = refusedSince;
    cycle.completed = synchronised;
    if (synchronised)
      refusedSince = 0;
  }
  return cycle;
}

// "unknown" when the lock cannot be looked at (its folder missing, no access).
std::string UploaderLockState() {
  try {
    return platform::UploaderLock::UploaderRunning() ? "held" : "free";
  } catch (const std::exception&) {
    return "unknown";
  }
}

std::optional<upload::Phase> PhaseNamed(std::string_view name) {
  for (upload::Phase phase : upload::kPhaseOrder) {
    // This is a linear search in upload order. An unknown name yields nullopt, which preview
    // treats as wrong usage.
    if (PhaseName(phase) == name)
      return phase;
  }
  return std::nullopt;
}

std::string_view PhaseName(upload::Phase phase) {
  return upload::Describe(phase).name;
}

std::string PhaseNames() {
  std::string names;
  for (upload::Phase phase : upload::kPhaseOrder)
    names += (names.empty() ? "" : "|") + std::string(PhaseName(phase));
  return names;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (unsigned char c : text::ValidUtf8(text)) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

}  // namespace pelvar::cli
