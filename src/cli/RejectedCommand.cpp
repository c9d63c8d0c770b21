/*
 * Implements the two commands that work on refused relay rows. rejected lists each row with the
 * journal line that gives the server's reason. requeue sets a chosen set of them back to pending.
 * Both parse their options strictly, open a relay session and cover both refusal flags unless one
 * is named. requeue counts the rows first, asks for confirmation, then runs one update that must
 * change exactly the counted rows, and only then writes a journal line.
 */
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Commands.h"
#include "cli/OperatorTools.h"
#include "platform/Clock.h"
#include "text/Regional.h"
#include "text/Strings.h"
#include "upload/Journal.h"
#include "upload/RefusedRows.h"
#include "upload/RelayTables.h"
#include "upload/Statements.h"

namespace pelvar::cli {
namespace {

// Only the exact texts 10 and 100 are accepted. Anything else gives nullopt, which the callers
// turn into wrong usage.
std::optional<int> FlagNamed(const std::string& text) {
  if (text == "10")
    return upload::kRefusedDuplicate;
  if (text == "100")
    return upload::kRefused;
  return std::nullopt;
}

// With no flag given, both refusal flags are used, so the query covers every refused row.
std::vector<int> Flags(std::optional<int> flag) {
  if (flag)
    return {*flag};
  return {upload::kRefusedDuplicate, upload::kRefused};
}

// Example: {"a", "b"} gives "a b", and an empty vector gives an empty string.
std::string Joined(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& value : values)
    joined += (joined.empty() ? "" : " ") + value;
  return joined;
}

}  // namespace

int RejectedCommand(const std::vector<std::string>& arguments) {
  std::optional<upload::RelayTable> only;
  std::optional<int> flag;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    bool hasValue = i + 1 < arguments.size();
    // When FindSendingTable finds nothing, the condition is false, so an unknown table name is
    // wrong usage. A later --table replaces an earlier one.
    if (arguments[i] == "--table" && hasValue &&
        (only = upload::FindSendingTable(arguments[i + 1]))) {
      ++i;
    } else if (arguments[i] == "--flag" && hasValue && (flag = FlagNamed(arguments[i + 1]))) {
      ++i;
    } else {
      std::fputs("usage: pelvar-cli rejected [--table T] [--flag 10|100]\n", stderr);
      return 2;
    }
  }
  std::unique_ptr<RelaySession> session = OpenRelaySession();
  if (!session)
    return 1;
  const upload::SiteProfile& profile = session->profile;
  relay::RelayConnection& relay = session->relay;
  // ReadRefusedRows pairs each row with the journal lines of the last kJournalSearchDays days.
  const std::vector<upload::RefusedRow> rows = upload::ReadRefusedRows(
      relay, profile, upload::RecentJournalLines(kJournalSearchDays), only, Flags(flag));
  for (const upload::RefusedRow& row : rows) {
    // Relay values reach the terminal with their control characters shown.
    std::printf("%s\t%s\t%d\t%s\n", std::string(row.table).c_str(),
                text::EscapeControlCharacters(row.KeyText()).c_str(), row.flag,
                row.line.empty() ? upload::kNoJournalLine
                                 : text::EscapeControlCharacters(row.line).c_str());
  }
  relay.Disconnect();
  std::printf("共 %zu 行被拒\n", rows.size());
  return 0;
}

int RequeueCommand(const std::vector<std::string>& arguments) {
  std::optional<upload::RelayTable> table;
  std::optional<int> flag;
  std::vector<std::string> key;
  bool all = false;
  bool yes = false;
  bool wrong = false;
  // The loop stops at the first unrecognised argument.
  for (std::size_t i = 0; i < arguments.size() && !wrong; ++i) {
    bool hasValue = i + 1 < arguments.size();
    if (arguments[i] == "--table" && hasValue &&
        (table = upload::FindSendingTable(arguments[i + 1]))) {
      ++i;
    } else if (arguments[i] == "--flag" && hasValue && (flag = FlagNamed(arguments[i + 1]))) {
      ++i;
    } else if (arguments[i] == "--key" && hasValue) {
      // --key takes every following argument up to the next one that starts with "--", so a key
      // value cannot itself begin with "--". A --key followed directly by an option adds no values
      // and so does not count as a choice.
      while (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0)
        key.push_back(arguments[++i]);
    } else if (arguments[i] == "--all") {
      all = true;
    } else if (arguments[i] == "--yes") {
      yes = true;
    } else {
      wrong = true;
    }
  }
  // --table is always required, together with exactly one of --key, --flag and --all. For example,
  // --flag 10 --all is wrong usage.
  const int choices = (key.empty() ? 0 : 1) + (flag ? 1 : 0) + (all ? 1 : 0);
  if (wrong || !table || choices != 1) {
    std::fputs(
        "usage: pelvar-cli requeue --table T (--key VALUE... | --flag 10|100 | --all) "
        "[--yes]\n",
        stderr);
    return 2;
  }
  const upload::Phase phase = table->settlingPhase;
  // Key values match the key columns from the first one on, so more values than columns can never
  // match. Fewer values are allowed and match on the leading columns only.
  if (key.size() > upload::KeyColumnNames(phase).size()) {
    std::fprintf(stderr, "%s 的键只有 %zu 列：%s\n", std::string(table->name).c_str(),
                 upload::KeyColumnNames(phase).size(),
                 Joined(upload::KeyColumnNames(phase)).c_str());
    return 2;
  }
  std::unique_ptr<RelaySession> session = OpenRelaySession();
  if (!session)
    return 1;
  const upload::SiteProfile& profile = session->profile;
  relay::RelayConnection& relay = session->relay;

  // The count announced is of the rows rejected lists: those of --key are
  // matched here byte for byte; the one update must change exactly them.
  long long announced = 0;
  // Without --key the count comes from one count query, whose first field is read as text and
  // parsed with stoll.
  if (key.empty()) {
    announced = std::stoll(
        relay.Select(upload::BuildStateCount(phase, Flags(flag), profile)).FieldAt(0).AsString());
  } else {
    // With --key every refused row of the chosen flags is read, and a row is counted when its
    // leading key values equal the given ones. For example, key {"7"} counts the rows whose first
    // key value is exactly "7".
    db::Query& rows = relay.Select(upload::BuildStateSelection(phase, Flags(flag), profile));
    for (; !rows.AtEnd(); rows.Next()) {
      const std::vector<std::string> values =
          upload::KeyValues(upload::Describe(phase), rows, profile);
      announced += std::equal(key.begin(), key.end(), values.begin());
    }
  }
  std::printf("将把 %s 中 %lld 行设回待上传(0)。\n", std::string(table->name).c_str(), announced);
  // When nothing would change, the command returns 0 with no prompt and no journal line.
  if (announced == 0)
    return 0;
  if (!yes) {
    std::printf("继续吗？[y/N] ");
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    // Only y, Y or yes goes on. An empty line or the end of input declines, and the command exits
    // with 1.
    if (answer != "y" && answer != "Y" && answer != "yes") {
      std::printf("未作改动。\n");
      return 1;
    }
  }
  // ExecuteExpecting receives the announced count as the expected change and returns one count per
  // statement; front is the count of the single requeue. When it differs, the text below reports
  // the change as withdrawn and the command exits with 1 without writing a journal line.
  const long long changed =
      upload::ExecuteExpecting(
          relay, profile, {{{upload::BuildRequeue(phase, Flags(flag), key, profile)}, announced}})
          .front();
  relay.Disconnect();
  if (changed != announced) {
    std::printf("实际会改动 %lld 行，与上面所说的 %lld 行不符：已撤销，未作改动。\n", changed,
                announced);
    return 1;
  }

  // The journal line is written only after the update changed exactly the announced rows. It is
  // stamped with the current time and names the table and the row count.
  upload::Journal::EnsureJournalFolder();
  upload::Journal journal;
  journal.OpenJournal();
  journal.WriteJournalLine(text::TimeStamp(platform::Now()) + " 重新排队: " +
                           std::string(table->name) + ", " + std::to_string(changed));
  journal.CloseJournal();
  std::printf("已重新排队 %lld 行。\n", changed);
  return 0;
}

}  // namespace pelvar::cli
