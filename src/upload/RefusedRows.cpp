/*
 * Lists the agency's refused relay rows with the journal line recording each refusal, and sets
 * chosen rows back to pending. RecentJournalLines loads a window of daily journal files into
 * memory. ReadRefusedRows selects refused rows table by table, looks each up first by its own
 * journal prefix through RefusalLines, then falls back to the newest refusal line naming all its
 * key values, found with an AnchorScanner, and orders rows newest first. RequeueRefusedRows counts
 * the chosen rows afresh, runs batched requeue statements through ExecuteExpecting in one
 * transaction, and journals the changes only when every count matched.
 */
#include "upload/RefusedRows.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "text/Gbk.h"
#include "text/Regional.h"
#include "text/Strings.h"
#include "upload/Journal.h"
#include "upload/Statements.h"

namespace pelvar::upload {
namespace {

// Separates a row's journal columns from the server's message: the text before it is the prefix
// RefusalLines indexes, the text after is what Reason returns.
constexpr std::string_view kRefusal = " 上传失败：";
// The largest size_t, used as "no node", "no anchor", "no output" and "no line"; no vector index
// reaches it.
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// Keys per requeue statement: one statement for many rows, short enough for
// any server's statement size.
constexpr std::size_t kKeysPerStatement = 500;

std::string DayName(const text::DateTime& date) {
  char name[16];
  // Zero-padded fields make every name the same length, so names compare as text in day order.
  std::snprintf(name, sizeof name, "%04d%02d%02d.log", date.year, date.month, date.day);
  return name;
}

// "yyyy-MM-dd" of a journal file named "yyyyMMdd.log".
std::string DayOfFile(const std::string& name) {
  // Takes the first eight characters as year, month and day; RecentJournalLines passes only names
  // as long as DayName's.
  return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2);
}

// Finds which of many texts (the anchors) occur in a line, in one pass over
// the line whatever their number (Aho-Corasick).
class AnchorScanner {
 public:
  // The anchor's number, in the order added; anchors must not be empty.
  std::size_t Add(std::string_view anchor) {
    // Walks the trie from the root, creating missing children. Adding a text already present
    // returns its first number without counting it again, so a caller sees a new anchor when the
    // number equals the count so far.
    std::size_t node = 0;
    for (unsigned char c : anchor) {
      std::size_t next = Child(node, c);
      if (next == kNotFound) {
        next = nodes_.size();
        nodes_[node].children.emplace_back(c, next);
        nodes_.emplace_back();
      }
      node = next;
    }
    if (nodes_[node].anchor == kNotFound)
      nodes_[node].anchor = anchors_++;
    return nodes_[node].anchor;
  }

  // After the last Add.
  void Link() {
    // Breadth-first, so a node's fail target, always shallower, is settled before its own children
    // use it; children of the root keep fail 0.
    std::deque<std::size_t> queue;
    for (const auto& [c, child] : nodes_[0].children)
      queue.push_back(child);
    while (!queue.empty()) {
      const std::size_t node = queue.front();
      queue.pop_front();
      for (const auto& [c, child] : nodes_[node].children) {
        std::size_t fail = nodes_[node].fail;
        while (fail != 0 && Child(fail, c) == kNotFound)
          fail = nodes_[fail].fail;
        const std::size_t target = Child(fail, c);
        nodes_[child].fail = target == kNotFound ? 0 : target;
        const Node& via = nodes_[nodes_[child].fail];
        // The output link points to the fail node when that node ends an anchor, else it inherits
        // the fail node's chain, so every anchor ending at a position is reachable.
        nodes_[child].output = via.anchor != kNotFound ? nodes_[child].fail : via.output;
        queue.push_back(child);
      }
    }
  }

  // Calls found(anchor) for every occurrence of an anchor in line.
  template <typename Found>
  void Scan(std::string_view line, Found&& found) const {
    // On a mismatch the state falls back along fail links until a child matches or the root is
    // reached. Each position then reports the node's own anchor and every anchor down its output
    // chain; the root ends no anchor, so it stops the chain. An anchor occurring twice in a line
    // is reported twice.
    std::size_t node = 0;
    for (unsigned char c : line) {
      std::size_t next = Child(node, c);
      while (next == kNotFound && node != 0) {
        node = nodes_[node].fail;
        next = Child(node, c);
      }
      node = next == kNotFound ? 0 : next;
      for (std::size_t at = nodes_[node].anchor != kNotFound ? node : nodes_[node].output;
           at != kNotFound && at != 0; at = nodes_[at].output)
        found(nodes_[at].anchor);
    }
  }

 private:
  struct Node {
    std::vector<std::pair<unsigned char, std::size_t>> children;
    std::size_t fail = 0;
    std::size_t anchor = kNotFound;
    std::size_t output = kNotFound;  // the next node down the fail links ending an anchor
  };

  // Linear search over the node's children, labelled by byte.
  std::size_t Child(std::size_t node, unsigned char c) const {
    for (const auto& [label, child] : nodes_[node].children) {
      if (label == c)
        return child;
    }
    return kNotFound;
  }

  // Index 0 is the root, present before any Add.
  std::vector<Node> nodes_ = std::vector<Node>(1);
  std::size_t anchors_ = 0;
};

// The journal's refusal lines, read once for all rows.
class RefusalLines {
 public:
  // Keeps a reference to journal, and the map's keys view its strings, so journal must outlive
  // this object. A later line with the same prefix overwrites the map entry, leaving the newest
  // line per prefix.
  explicit RefusalLines(const std::vector<JournalLine>& journal) : journal_(journal) {
    for (std::size_t index = 0; index < journal.size(); ++index) {
      const std::string& text = journal[index].text;
      const std::size_t at = text.find(kRefusal);
      if (at == std::string::npos)
        continue;
      lastByPrefix_[std::string_view(text).substr(0, at)] = index;
      refusals_.push_back(index);
    }
  }

  // The journal index of the most recent line the cycle wrote for the row
  // (its journal columns, then " 上传失败："); kNotFound when none.
  std::size_t Own(const std::string& prefix) const {
    // An exact match of the whole prefix, so it finds only a line written with the row's journal
    // columns as they are now.
    auto own = lastByPrefix_.find(prefix);
    return own == lastByPrefix_.end() ? kNotFound : own->second;
  }

  // For each of rows' key lists, the journal index of the most recent
  // refusal line that names every key value; kNotFound when none. Each line
  // is scanned once for the longest key value of every row, and only the
  // rows whose longest value it holds are checked further.
  std::vector<std::size_t> Naming(const std::vector<const std::vector<std::string>*>& rows) const {
    // Rows are grouped by their longest key value, one anchor per distinct value; rows sharing
    // that value share the anchor.
    std::vector<std::size_t> found(rows.size(), kNotFound);
    AnchorScanner scanner;
    std::vector<std::vector<std::size_t>> rowsOfAnchor;
    std::size_t open = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const std::vector<std::string>& keys = *rows[row];
      auto longest = std::max_element(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.size() < b.size();
      });
      // A row with no non-empty key is named by every line, so it takes the newest refusal line,
      // if any.
      if (longest == keys.end() || longest->empty()) {
        // Every line names no value at all.
        if (!refusals_.empty())
          found[row] = refusals_.back();
        continue;
      }
      const std::size_t anchor = scanner.Add(*longest);
      if (anchor == rowsOfAnchor.size())
        rowsOfAnchor.emplace_back();
      rowsOfAnchor[anchor].push_back(row);
      ++open;
    }
    scanner.Link();
    std::vector<std::size_t> seenIn(rowsOfAnchor.size(), kNotFound);
    // Lines are scanned newest first and the loop stops once every row is found, so each row's
    // first match is its most recent line.
    for (auto index = refusals_.rbegin(); index != refusals_.rend() && open > 0; ++index) {
      const std::string& line = journal_[*index].text;
      scanner.Scan(line, [&](std::size_t anchor) {
        // Checks an anchor's rows once per line even when the anchor occurs several times in it.
        if (seenIn[anchor] == *index)
          return;
        seenIn[anchor] = *index;
        std::vector<std::size_t>& waiting = rowsOfAnchor[anchor];
        // A row stays waiting for older lines unless the line holds every key value as a
        // substring; found rows are removed and counted off.
        std::erase_if(waiting, [&](std::size_t row) {
          for (const std::string& key : *rows[row]) {
            if (line.find(key) == std::string::npos)
              return false;
          }
          found[row] = *index;
          --open;
          return true;
        });
      });
    }
    return found;
  }

  const JournalLine& Line(std::size_t index) const { return journal_[index]; }

 private:
  const std::vector<JournalLine>& journal_;
  std::vector<std::size_t> refusals_;  // journal indexes, oldest first
  std::unordered_map<std::string_view, std::size_t> lastByPrefix_;
};

// Empty means both refusal states, kRefusedDuplicate and kRefused.
std::vector<int> RefusalFlags(const std::vector<int>& flags) {
  if (!flags.empty())
    return flags;
  return {kRefusedDuplicate, kRefused};
}

// The statements that set the table's rows with any of keys back to
// pending, kKeysPerStatement keys each.
std::vector<std::string> RequeueStatements(Phase phase,
                                           const std::set<std::vector<std::string>>& keys,
                                           const SiteProfile& profile) {
  // Keys come from an ordered set, so batches are stable; 1201 keys give three statements of 500,
  // 500 and 201 keys.
  std::vector<std::string> statements;
  std::vector<std::vector<std::string>> batch;
  for (auto key = keys.begin(); key != keys.end();) {
    batch.push_back(*key);
    if (++key == keys.end() || batch.size() == kKeysPerStatement) {
      statements.push_back(BuildRequeueAny(phase, RefusalFlags({}), batch, profile));
      batch.clear();
    }
  }
  return statements;
}

// Ends the open transaction in the relay's dialect: committed when keep, rolled back otherwise.
void Finish(relay::RelayConnection& relay, bool sqlServer, bool keep) {
  if (keep)
    relay.Execute(sqlServer ? "commit transaction" : "commit");
  else
    relay.Execute(sqlServer ? "rollback transaction" : "rollback");
}

}  // namespace

// The first day is now minus days-1 whole days, so days=1 reads only today's file. The walk is
// recursive to reach the month folders and stops quietly at the first error; matching names are
// then sorted by file name, not folder, to put days in order.
std::vector<JournalLine> RecentJournalLines(int days) {
  const text::DateTime now = platform::Now();
  const std::string first = DayName(text::DateTime::FromEpochMilliseconds(
      now.ToEpochMilliseconds() - std::int64_t{days - 1} * 24 * 3600 * 1000));
  const std::string last = DayName(now);
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(platform::JournalBaseFolder(), error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(error) && name.size() == first.size() && name >= first && name <= last)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
  std::vector<JournalLine> lines;
  for (const auto& file : files) {
    const std::string day = DayOfFile(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::istringstream text(text::GbkToUtf8(bytes.str()));
    for (std::string line; std::getline(text, line);) {
      // Removes the CR of each CR LF line ending, since getline splits at LF only.
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lines.push_back({day, std::move(line)});
    }
  }
  return lines;
}

std::string RefusedRow::Reason() const {
  const std::size_t at = line.find(kRefusal);
  // Empty when the line holds no separator, as for a row without a journal line.
  return at == std::string::npos ? std::string() : line.substr(at + kRefusal.size());
}

std::string RefusedRow::KeyText() const {
  std::string joined;
  // Keys {"A1", "B2"} give "A1 B2".
  for (const std::string& key : keys)
    joined += (joined.empty() ? "" : " ") + key;
  return joined;
}

std::string RefusedRow::ReasonText() const {
  return line.empty() ? kNoJournalLine : Reason();
}

std::vector<RefusedRow> ReadRefusedRows(relay::RelayConnection& relay, const SiteProfile& profile,
                                        const std::vector<JournalLine>& journal,
                                        std::optional<RelayTable> only,
                                        const std::vector<int>& flags) {
  // lineOf runs parallel to rows: the journal index of each row's refusal line, or kNotFound.
  const RefusalLines refusals(journal);
  std::vector<RefusedRow> rows;
  std::vector<std::size_t> lineOf;
  for (const RelayTable& table : RelayTables()) {
    // The identity table holds no sent rows; when only is given, every other table is skipped.
    if (table.name == kIdentityTable || (only && only->name != table.name))
      continue;
    const Phase phase = table.settlingPhase;
    const PhaseDescription& description = Describe(phase);
    db::Query& query = relay.Select(BuildStateSelection(phase, RefusalFlags(flags), profile));
    for (; !query.AtEnd(); query.Next()) {
      RefusedRow row{table.name,
                     KeyValues(description, query, profile),
                     query.FieldNamed("SENDFLAG").AsInteger(),
                     {},
                     {}};
      // The journal holds control characters as blanks, so the row's own
      // line is looked up in that form.
      lineOf.push_back(refusals.Own(
          text::BlankControlCharacters(RowColumns(query, description.journalColumns))));
      rows.push_back(std::move(row));
    }
  }
  // Rows without a line of their own take the last one that names them.
  std::vector<std::size_t> unknown;
  std::vector<const std::vector<std::string>*> unknownKeys;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (lineOf[row] == kNotFound) {
      unknown.push_back(row);
      unknownKeys.push_back(&rows[row].keys);
    }
  }
  // Rows without their own line fall back to the newest refusal line naming all their keys, which
  // may have been written for another row.
  const std::vector<std::size_t> named = refusals.Naming(unknownKeys);
  for (std::size_t i = 0; i < unknown.size(); ++i)
    lineOf[unknown[i]] = named[i];

  // Newest first: by the line's place in the journal (oldest day first),
  // rows without a line last in table order.
  std::vector<std::size_t> order(rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row)
    order[row] = row;
  // Rows with a line come before rows without one; among found rows a higher journal index, being
  // newer, comes first. The stable sort keeps table order for ties, so lineOf {5, none, 9} gives
  // order 2, 0, 1.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (lineOf[a] == kNotFound || lineOf[b] == kNotFound)
      return lineOf[b] == kNotFound && lineOf[a] != kNotFound;
    return lineOf[a] > lineOf[b];
  });
  std::vector<RefusedRow> sorted;
  sorted.reserve(rows.size());
  for (std::size_t row : order) {
    if (lineOf[row] != kNotFound) {
      const JournalLine& line = refusals.Line(lineOf[row]);
      rows[row].line = line.text;
      rows[row].day = line.day;
    }
    sorted.push_back(std::move(rows[row]));
  }
  return sorted;
}

// Every change runs even after one misses its count; whether to commit is decided only at the end.
// Any exception rolls back and is rethrown. The returned counts stand even when the transaction
// was rolled back.
std::vector<long long> ExecuteExpecting(relay::RelayConnection& relay, const SiteProfile& profile,
                                        const std::vector<ExpectedChange>& changes) {
  const bool sqlServer = IsSqlServer(profile.databaseKind);
  relay.Execute(sqlServer ? "begin transaction" : "start transaction");
  std::vector<long long> changed;
  bool keep = true;
  try {
    for (const ExpectedChange& change : changes) {
      long long count = 0;
      for (const std::string& statement : change.statements) {
        relay.Execute(statement);
        count += relay.AffectedRows();
      }
      changed.push_back(count);
      keep = keep && count == change.expected;
    }
  } catch (...) {
    Finish(relay, sqlServer, false);
    throw;
  }
  Finish(relay, sqlServer, keep);
  return changed;
}

std::vector<RequeueResult> RequeueRefusedRows(relay::RelayConnection& relay,
                                              const SiteProfile& profile,
                                              const std::vector<RefusedRow>& rows) {
  std::vector<RequeueResult> results;
  std::vector<ExpectedChange> changes;
  for (const RelayTable& table : RelayTables()) {
    std::set<std::vector<std::string>> keys;
    for (const RefusedRow& row : rows) {
      if (row.table == table.name)
        keys.insert(row.keys);
    }
    // Tables without chosen rows are skipped, so results and changes stay index for index.
    if (keys.empty() || table.name == kIdentityTable)
      continue;
    // Counted as the listing finds them: keys matched byte for byte.
    const Phase phase = table.settlingPhase;
    // Counts the agency's rows still refused whose keys, read as the listing read them, are among
    // those chosen; rows requeued or changed since the listing are not counted.
    long long expected = 0;
    db::Query& query = relay.Select(BuildStateSelection(phase, RefusalFlags({}), profile));
    for (; !query.AtEnd(); query.Next())
      expected += keys.contains(KeyValues(Describe(phase), query, profile));
    results.push_back({table.name, expected, 0});
    changes.push_back({RequeueStatements(phase, keys, profile), expected});
  }
  // Nothing chosen: no transaction and no journal line.
  if (changes.empty())
    return results;
  const std::vector<long long> changed = ExecuteExpecting(relay, profile, changes);
  bool kept = true;
  for (std::size_t i = 0; i < results.size(); ++i) {
    results[i].changed = changed[i];
    kept = kept && changed[i] == results[i].expected;
  }
  // A rolled-back change writes no journal line; results still carry both counts.
  if (!kept)
    return results;
  // The journal is written after the commit, so an error opening or writing it is thrown with the
  // changes already kept.
  Journal::EnsureJournalFolder();
  Journal journal;
  journal.OpenJournal();
  for (const RequeueResult& result : results) {
    if (result.changed > 0) {
      journal.WriteJournalLine(text::TimeStamp(platform::Now()) + " 重新排队: " +
                               std::string(result.table) + ", " + std::to_string(result.changed));
    }
  }
  journal.CloseJournal();
  return results;
}

}  // namespace pelvar::upload
