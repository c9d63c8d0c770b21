// pelvar-cli rejected and requeue --all over many refused rows, as the
// operator runs them after a day of a server refusing everything: the rows
// spread evenly over the four relay tables (alternately 10 and 100), each
// with the journal line its cycle would have written. Prints the seconds of
// rejected (all tables) and of requeue --all (one run per table, summed),
// for each size given, so that the growth can be read off.
//
// Needs the throwaway MariaDB named by PELVAR_TEST_MYSQL_HOST/PORT/USER/
// PASSWORD; without it the bench says so and does nothing.
//
// Usage: operator_bench [rows...] (default 10000 40000 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliTestSettings.h"
#include "common/RefusedRowsFill.h"
#include "relay/RelayConnection.h"
#include "support/Process.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"

namespace {

using Clock = std::chrono::steady_clock;
using pelvar::test::RunProcess;
using pelvar::test::TestDatabase;
namespace upload = pelvar::upload;

double SecondsOf(const std::vector<std::string>& command, std::string* out = nullptr) {
  const auto start = Clock::now();
  auto result = RunProcess(command);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (result.exitCode != 0)
    std::fprintf(stderr, "%s failed: %s\n", command[1].c_str(), result.err.c_str());
  if (out)
    *out = result.out;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (!TestDatabase::Configured()) {
    std::puts("operator_bench: no test database (PELVAR_TEST_MYSQL_HOST); nothing measured");
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty())
    sizes = {10000, 40000, 100000};

  std::printf("%10s %14s %20s\n", "rows", "rejected (s)", "requeue --all (s)");
  for (int rows : sizes) {
    pelvar::test::TempPrefix prefix;
    TestDatabase database;
    pelvar::bench::PrepareRefusedRelay(prefix, database, rows);

    std::string listed;
    const double rejected = SecondsOf({PELVAR_CLI_PATH, "rejected"}, &listed);
    if (listed.find("共 " + std::to_string(rows / 4 * 4) + " 行被拒") == std::string::npos)
      std::fprintf(stderr, "rejected did not list every row\n");
    if (listed.find("（近 62 天的日志中没有记录）") != std::string::npos)
      std::fprintf(stderr, "rejected missed journal lines\n");
    double requeue = 0;
    for (const char* table : {"JCJG_RPTINFO", "JCJG_GC_RPT", "JCJG_ALTER", "JCJG_AUTO"})
      requeue += SecondsOf({PELVAR_CLI_PATH, "requeue", "--table", table, "--all", "--yes"});
    if (database.Scalar("SELECT COUNT(*) FROM JCJG_AUTO WHERE SENDFLAG <> 0") != "0")
      std::fprintf(stderr, "requeue left refused rows\n");
    std::printf("%10d %14.2f %20.2f\n", rows / 4 * 4, rejected, requeue);
    std::fflush(stdout);
  }
  return 0;
}
