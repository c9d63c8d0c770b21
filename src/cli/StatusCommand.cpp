/*
 * Prints how far the relay's rows have got: for each relay table but the identity one, the row
 * counts per agency in the pending, sent-to-project, duplicate and refused states, then the last
 * upload cycle found in the journal and the state of the uploader lock. StatusCommand loads the
 * operator settings, connects to the relay and gathers the counts through CountStates. A relay
 * failure is kept as text rather than ending the command, so the journal and lock lines still
 * print. Output is one JSON object or a table with Chinese labels, and the exit code is 1 whenever
 * the relay failed.
 */
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "cli/Commands.h"
#include "cli/OperatorTools.h"
#include "text/Regional.h"
#include "text/Strings.h"
#include "upload/Journal.h"
#include "upload/RelayTables.h"

namespace pelvar::cli {
namespace {

// One agency's rows in one table, by state, summed over the result rows that name them.
struct Counts {
  long long pending = 0;
  long long projectSent = 0;
  long long duplicate = 0;
  long long refused = 0;
};

// (table, agency) -> counts, in table order then agency order.
using TableCounts = std::vector<std::pair<std::string, std::map<std::string, Counts>>>;

TableCounts CountStates(relay::RelayConnection& relay) {
  TableCounts tables;
  for (const upload::RelayTable& table : upload::RelayTables()) {
    // The identity table is left out of the counts.
    if (table.name == upload::kIdentityTable)
      continue;
    auto& agencies =
        tables.emplace_back(std::string(table.name), std::map<std::string, Counts>()).second;
    db::Query& query = relay.Select(upload::BuildStateCounts(table.name));
    for (; !query.AtEnd(); query.Next()) {
      // Fields by position: 0 the agency, 1 the state, 2 the count. The count is parsed from text,
      // and a non-numeric text throws, which StatusCommand reports as the relay error.
      Counts& counts = agencies[query.FieldAt(0).AsString()];
      long long count = std::stoll(query.FieldAt(2).AsString());
      switch (query.FieldAt(1).AsInteger()) {
        case upload::kPending:
          counts.pending += count;
          break;
        case upload::kProjectSent:
          counts.projectSent += count;
          break;
        case upload::kRefusedDuplicate:
          counts.duplicate += count;
          break;
        case upload::kRefused:
          counts.refused += count;
          break;
        // Rows in any other state are not counted.
        default:
          break;
      }
    }
  }
  return tables;
}

}  // namespace

int StatusCommand(const std::vector<std::string>& arguments) {
  bool json = false;
  // Any argument other than --json gives usage and code 2.
  for (const std::string& argument : arguments) {
    if (argument == "--json") {
      json = true;
    } else {
      std::fputs("usage: pelvar-cli status [--json]\n", stderr);
      return 2;
    }
  }
  std::optional<config::RunSettings> settings = LoadOperatorSettings();
  // Without operator settings there is nothing to connect to: exit code 1.
  if (!settings)
    return 1;
  relay::RelayConnection relay;
  TableCounts tables;
  std::string relayError;
  try {
    ConnectRelay(relay, *settings);
    tables = CountStates(relay);
    // tables is assigned only after CountStates returns, so on any failure it stays empty and only
    // the error is shown.
    relay.Disconnect();
  } catch (const std::exception& e) {
    relayError = e.what();
  }
  const LastCycle last = FindLastCycle(RecentJournalLines(kJournalSearchDays));
  const std::string lock = UploaderLockState();

  // For example
  // {"agency":"7","relay":{"reachable":true,"error":""},"tables":[],"lastCycle":null,"uploaderLock":"free"}.
  if (json) {
    std::string out = "{\"agency\":" + JsonString(settings->agencyNumber) +
                      ",\"relay\":{\"reachable\":" + (relayError.empty() ? "true" : "false") +
                      ",\"error\":" + JsonString(relayError) + "},\"tables\":[";
    bool first = true;
    for (const auto& [table, agencies] : tables) {
      for (const auto& [agency, counts] : agencies) {
        // A comma goes before every entry but the first.
        out += first ? "" : ",";
        first = false;
        out += "{\"table\":" + JsonString(table) + ",\"agency\":" + JsonString(agency) +
               ",\"pending\":" + std::to_string(counts.pending) +
               ",\"projectSent\":" + std::to_string(counts.projectSent) +
               ",\"duplicate\":" + std::to_string(counts.duplicate) +
               ",\"refused\":" + std::to_string(counts.refused) + "}";
      }
    }
    out += "],\"lastCycle\":";
    // An empty time means no cycle was found in the searched days, given as null.
    if (last.time.empty()) {
      out += "null";
    } else {
      out += "{\"time\":" + JsonString(last.time) +
             ",\"outcome\":" + JsonString(last.completed ? "completed" : "interrupted") +
             ",\"refused\":" + std::to_string(last.refused) + "}";
    }
    out += ",\"uploaderLock\":" + JsonString(lock) + "}\n";
    std::fputs(out.c_str(), stdout);
    return relayError.empty() ? 0 : 1;
  }

  // Relay and settings texts reach the terminal with their control
  // characters shown, never acted on.
  using text::EscapeControlCharacters;
  std::printf("检测单位编号: %s\n", EscapeControlCharacters(settings->agencyNumber).c_str());
  if (!relayError.empty()) {
    std::printf("中转库: 无法连接（%s）\n", EscapeControlCharacters(relayError).c_str());
  } else {
    std::printf("%-14s %-10s %10s %10s %10s %10s\n", "表", "单位", "待上传(0)", "已送工程(1)",
                "重复(10)", "被拒(100)");
    for (const auto& [table, agencies] : tables) {
      for (const auto& [agency, counts] : agencies) {
        std::printf("%-14s %-10s %10lld %10lld %10lld %10lld\n", table.c_str(),
                    EscapeControlCharacters(agency).c_str(), counts.pending, counts.projectSent,
                    counts.duplicate, counts.refused);
      }
    }
  }
  if (last.time.empty()) {
    std::printf("上次上传周期: 近 %d 天的日志中没有\n", kJournalSearchDays);
  } else {
    std::printf("上次上传周期: %s %s，拒绝 %d 行\n", last.time.c_str(),
                last.completed ? "完成" : "未完成", last.refused);
  }
  // Any lock text other than "held" or "free" prints as unknown.
  std::printf("上传锁: %s\n", lock == "held"   ? "已被上传程序持有"
                              : lock == "free" ? "空闲（没有上传程序在运行）"
                                               : "未知");
  return relayError.empty() ? 0 : 1;
}

}  // namespace pelvar::cli
