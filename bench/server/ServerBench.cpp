// pelvar-server under many agencies: starts one or more pelvar-server
// processes on one MariaDB database and drives them with simulated agencies,
// each an upload cycle's lines and frames as the client sends them
// (identifier line, then per phase an announcement and its frames: 1
// project, 2 reports one of them revised, 2 report links, 1 modification,
// 10 automatic readings), started evenly over an interval from a pool of
// threads. For every load it prints agencies served per minute, frames per
// second, the 99th percentile of answer time, the servers' threads and
// resident memory, and checks that every row arrived.
//
// Usage: server_bench SERVER [--loads 10,100,1000] [--seconds 60]
//                            [--instances 1] [--threads 128]
// The database comes from MARIADB_PORT, MARIADB_USER and MARIADB_PASSWORD
// (as scripts/lib/mariadb.sh sets them); bench/server/run does all of it.

#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Protocol.h"
#include "text/Gbk.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace protocol = pelvar::protocol;

// Returns the variable's value whenever it is set, even when it is set to an empty string; the
// fallback is used only when it is unset.
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// One pelvar-server process; its log is read and dropped.
struct ServerProcess {
  // Stays -1 until Start forks; Status and Stop use it to reach this server's /proc entry and to
  // signal it.
  pid_t pid = -1;
  int port = 0;
  std::thread drain;

  // Forks and execs the server with its stdout on a pipe, reads only the first line to learn the
  // listening port, then hands the pipe to a drain thread so the server never blocks on a full
  // pipe. Any startup failure ends the whole bench with exit code 1. Only the instance started
  // with createSchema passes --create-schema, so the later instances share a schema that already
  // exists.
  void Start(const std::string& path, const std::string& database, bool createSchema) {
    int out[2];
    if (::pipe(out) != 0)
      std::exit(1);
    // In the child, stdout becomes the pipe's write end and both original ends are closed, so the
    // parent holds the only read end.
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      // With --port 0 the server picks its own port, which is why the parent must parse it from
      // the first log line.
      std::vector<std::string> args = {path,
                                       "--port",
                                       "0",
                                       "--db-port",
                                       Env("MARIADB_PORT", "3306"),
                                       "--db-user",
                                       Env("MARIADB_USER", "root"),
                                       "--db-name",
                                       database,
                                       "--max-sessions",
                                       "2000",
                                       "--max-per-peer",
                                       "0"};
      if (createSchema)
        args.push_back("--create-schema");
      // The char pointers point into args, which stays alive until execv replaces the process.
      std::vector<char*> argv;
      for (std::string& arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::setenv("PELVAR_SERVER_DB_PASSWORD", Env("MARIADB_PASSWORD", "").c_str(), 1);
      ::execv(path.c_str(), argv.data());
      // Reached only if execv fails; _exit skips the stdio flushing and exit handlers the child
      // inherited through fork.
      _exit(127);
    }
    ::close(out[1]);
    // Reads one byte at a time so nothing past the first newline is taken from the pipe. If the
    // child dies first, read returns 0 and the partial line fails the check below.
    std::string first;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      first += c;
    // The port is whatever follows the last colon, for example a line ending in ":40123" gives
    // 40123.
    std::size_t colon = first.rfind(':');
    if (first.rfind("pelvar-server listening on ", 0) != 0 || colon == std::string::npos) {
      std::fprintf(stderr, "server did not start: %s\n", first.c_str());
      std::exit(1);
    }
    port = std::stoi(first.substr(colon + 1));
    // The drain thread owns the read end and closes it once read reports end of file, which
    // happens when the server exits.
    drain = std::thread([fd = out[0]] {
      char buffer[65536];
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
      ::close(fd);
    });
  }

  // Order matters: the join only returns after the server has exited and the pipe has reached end
  // of file, so the signal and wait must come first.
  void Stop() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    drain.join();
  }

  // A field of /proc/PID/status in its own unit (kB, or a count).
  long Status(const std::string& field) const {
    // Returns 0 when the file cannot be read or the field is absent. std::stol skips the tab after
    // the colon and stops at " kB", so VmRSS is returned in kB.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field + ":", 0) == 0)
        return std::stol(line.substr(field.size() + 1));
    }
    return 0;
  }
};

// One agency's connection, as the client speaks.
class Agency {
 public:
  // Connects over loopback to the given port; a failed connect only leaves ok_ false, which
  // RunCycle checks before speaking.
  explicit Agency(int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Agency() { ::close(socket_); }

  bool Ok() const { return ok_; }

  // Returns the next line without its newline and any trailing CR, keeping the bytes past it in
  // buffer_ for later calls. On end of stream or an error it sets ok_ false and returns an empty
  // string, which never equals the protocol replies the callers compare against.
  std::string Line() {
    for (;;) {
      if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        return line;
      }
      char block[4096];
      ssize_t n = ::recv(socket_, block, sizeof block, 0);
      if (n <= 0) {
        ok_ = false;
        return {};
      }
      buffer_.append(block, static_cast<std::size_t>(n));
    }
  }
  // A partial send counts as a failure. MSG_NOSIGNAL keeps a peer that has closed the connection
  // from killing the bench with SIGPIPE.
  void Send(const std::string& bytes) {
    if (::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size()))
      ok_ = false;
  }

 private:
  int socket_ = -1;
  bool ok_ = false;
  std::string buffer_;
};

// The phases of one cycle: each an announcement and its frames.
std::vector<std::vector<std::string>> CycleFrames(const std::string& agency) {
  // The agency number quoted as an SQL literal and reused in every statement of the cycle.
  const std::string a = "'" + agency + "'";
  // Builds the RPTINFO insert for one sample, with its revision count in the revisions column.
  auto report = [&](const std::string& sample, int revisions) {
    return "insert into JCJG_JCDW_RPTINFO values (" + a + ",'" + sample +
           "','G1','Z1','S1','新城小区3号楼','建设单位','施工单位','监理单位','BG-" + sample +
           "','2024-5-6','混凝土抗压','合格','3','12.50','30','2024-5-6 9:30:00','" +
           std::to_string(revisions) + "','1',CURRENT_TIMESTAMP(),0 ,7);";
  };
  // The revised report Y2 goes out as one frame: deletes of its rows from three tables followed by
  // its insert.
  std::string key = "JCDWBH=" + a + " and YPDBH='Y2' ";
  std::string revision = "delete from JCJG_JCDW_RPTINFO where " + key +
                         "; delete from JCJG_JCDW_GC_RPT where " + key +
                         "; delete from JCJG_JCDW_ALTER where " + key + ";";
  // Five phases in send order: project, reports, report links, modification, automatic readings.
  // That gives 1 + 2 + 2 + 1 + 10 = 16 frames per cycle, the count printed in the header.
  std::vector<std::vector<std::string>> phases(5);
  phases[0].push_back("insert into JCJG_JCDW_GC values (" + a +
                      ",'G1','Z1','S1','新城小区3号楼','建设单位','施工单位','监理单位',7);");
  phases[1].push_back(report("Y1", 0));
  phases[1].push_back(revision + report("Y2", 1));
  for (const char* sample : {"Y1", "Y2"}) {
    phases[2].push_back("insert into JCJG_JCDW_GC_RPT values (" + a + ",'" + sample +
                        "','G1','S1','新城小区3号楼','0')");
  }
  phases[3].push_back("insert into JCJG_JCDW_ALTER values (" + a +
                      ",'Y1','2024-5-6 10:00:00','R1','强度','录入错误','张三','0',"
                      "CURRENT_TIMESTAMP(),0,7);");
  for (int i = 0; i < 10; ++i) {
    // The ten readings differ in the last digit of their time and in two numeric columns, so each
    // one is a distinct row.
    phases[4].push_back("insert into JCJG_JCDW_AUTO values (" + a + ",'R1','2024-5-6 9:30:0" +
                        std::to_string(i) + "','2024-5-6 9:30:00','SB1','SJ1','" +
                        std::to_string(100 + i) + "','32.5','" + std::to_string(i) +
                        "','0',CURRENT_TIMESTAMP(),0,7);");
  }
  return phases;
}

// The outcome of one cycle: whether every frame was accepted, how many frames were sent, and each
// frame's answer time.
struct Result {
  bool served = false;
  int frames = 0;
  std::vector<double> answerMs;
};

// Follows the handshake (greeting, then the identifier line, then waiting for acceptance), then
// sends each phase's announcement with its frame count and waits for the ready reply before its
// frames. A failed handshake or a missing ready reply returns at once with served false. A refused
// frame does not stop the cycle; only the first refusal is printed.
Result RunCycle(int port, const std::string& agency) {
  Result result;
  Agency link(port);
  if (!link.Ok() || link.Line() != protocol::kGreeting)
    return result;
  link.Send(protocol::EncodeLine(std::string(protocol::kGuid) + agency +
                                 " 6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  if (link.Line().rfind(protocol::kGuidAccepted, 0) != 0)
    return result;
  bool allAccepted = true;
  for (const auto& phase : CycleFrames(agency)) {
    link.Send(
        protocol::EncodeLine(std::string(protocol::kAnnounce) + std::to_string(phase.size())));
    if (link.Line() != protocol::kReady)
      return result;
    for (const std::string& statement : phase) {
      // The answer time runs from just before the GBK frame is sent to the arrival of its answer
      // line.
      auto sent = Clock::now();
      link.Send(protocol::EncodeFrame(pelvar::text::Utf8ToGbk(statement)));
      std::string answer = link.Line();
      result.answerMs.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      ++result.frames;
      if (answer != protocol::kAccepted) {
        if (allAccepted)
          std::fprintf(stderr, "%s: %s\n", agency.c_str(), answer.c_str());
        allAccepted = false;
      }
    }
  }
  result.served = allAccepted && link.Ok();
  return result;
}

// Opens its own connection for a single count and returns -1 if the connection or the query fails.
long CountRows(const std::string& database, const std::string& table, const std::string& like) {
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql_real_connect(mysql, "127.0.0.1", Env("MARIADB_USER", "root").c_str(),
                         Env("MARIADB_PASSWORD", "").c_str(), database.c_str(),
                         static_cast<unsigned>(std::stoi(Env("MARIADB_PORT", "3306"))), nullptr,
                         0) == nullptr) {
    std::fprintf(stderr, "count: %s\n", mysql_error(mysql));
    mysql_close(mysql);
    return -1;
  }
  std::string query = "SELECT COUNT(*) FROM " + table + " WHERE JCDWBH LIKE '" + like + "'";
  long count = -1;
  if (mysql_query(mysql, query.c_str()) == 0) {
    MYSQL_RES* result = mysql_store_result(mysql);
    if (MYSQL_ROW row = mysql_fetch_row(result))
      count = std::stol(row[0]);
    mysql_free_result(result);
  }
  mysql_close(mysql);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: server_bench SERVER [--loads 10,100,1000] [--seconds 60] "
                 "[--instances 1] [--threads 128]\n");
    return 2;
  }
  std::string serverPath = argv[1];
  std::vector<int> loads = {10, 100, 1000};
  int seconds = 60;
  int instances = 1;
  int threads = 128;
  // Options are read as name/value pairs; unknown names are ignored, and so is a name left without
  // a value.
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    std::string value = argv[i + 1];
    if (option == "--loads") {
      loads.clear();
      std::stringstream list(value);
      for (std::string item; std::getline(list, item, ',');)
        loads.push_back(std::stoi(item));
    } else if (option == "--seconds") {
      seconds = std::stoi(value);
    } else if (option == "--instances") {
      instances = std::stoi(value);
    } else if (option == "--threads") {
      threads = std::stoi(value);
    }
  }
  // Initialises the client library once in the main thread before any thread uses it.
  mysql_library_init(0, nullptr, nullptr);
  const std::string database = "PELVAR_SERVER_BENCH";
  // The servers start one after another, so the first one has finished creating the schema before
  // the others connect.
  std::vector<ServerProcess> servers(static_cast<std::size_t>(instances));
  for (int i = 0; i < instances; ++i)
    servers[static_cast<std::size_t>(i)].Start(serverPath, database, i == 0);

  std::printf(
      "pelvar-server: %d instance(s) over one MariaDB, agencies started evenly over %d s, "
      "16 frames per cycle\n",
      instances, seconds);
  std::printf("%9s %14s %10s %12s %9s %12s %12s %s\n", "agencies", "served/min", "frames/s",
              "p99 answer", "threads", "peak RSS", "RSS after", "rows");
  for (std::size_t load = 0; load < loads.size(); ++load) {
    const int agencies = loads[load];
    // Keys of their own for every load and instance count, so runs over
    // one database never meet.
    const std::string prefix = std::to_string(std::time(nullptr) % 100000) + "I" +
                               std::to_string(instances) + "L" + std::to_string(load) + "-";
    // The shared counter hands each agency index to exactly one pool thread.
    std::atomic<int> next{0};
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::vector<double> answers;
    int served = 0;
    int frames = 0;
    Clock::time_point lastEnd;
    long peakThreads = 0;
    long peakRss = 0;
    // Polls every 50 ms, summing threads and resident memory over all servers and keeping the
    // peaks until running is cleared.
    std::thread sampler([&] {
      while (running) {
        long threadCount = 0;
        long rss = 0;
        for (const ServerProcess& server : servers) {
          threadCount += server.Status("Threads");
          rss += server.Status("VmRSS");
        }
        peakThreads = std::max(peakThreads, threadCount);
        peakRss = std::max(peakRss, rss);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> pool;
    // At most threads connections are open at once; with fewer agencies than threads, one thread
    // runs per agency.
    for (int t = 0; t < std::min(threads, agencies); ++t) {
      pool.emplace_back([&] {
        for (int i = next++; i < agencies; i = next++) {
          // Agency i starts at i * seconds / agencies; for example 100 agencies over 60 s start
          // 0.6 s apart. The product is taken in long long because 1000 agencies over 60 s already
          // reach 6e10 microseconds.
          std::this_thread::sleep_until(
              start +
              std::chrono::microseconds(static_cast<long long>(i) * seconds * 1000000 / agencies));
          char agency[21];
          std::snprintf(agency, sizeof agency, "%sJ%05d", prefix.c_str(), i);
          // Agencies are dealt round-robin over the servers by index.
          Result result = RunCycle(servers[static_cast<std::size_t>(i % instances)].port, agency);
          // The lock guards the shared totals, the answer list and lastEnd.
          std::lock_guard<std::mutex> lock(mutex);
          served += result.served ? 1 : 0;
          frames += result.frames;
          answers.insert(answers.end(), result.answerMs.begin(), result.answerMs.end());
          lastEnd = std::max(lastEnd, Clock::now());
        }
      });
    }
    for (std::thread& thread : pool)
      thread.join();
    running = false;
    sampler.join();
    // The elapsed time runs to the end of the last cycle, so slow final cycles count against the
    // rates.
    double elapsed = std::chrono::duration<double>(lastEnd - start).count();
    std::sort(answers.begin(), answers.end());
    // The 99th percentile is read by index from the sorted list; for example 16000 answers give
    // index 15840.
    double p99 = answers.empty() ? 0 : answers[answers.size() * 99 / 100];
    long rssAfter = 0;
    for (const ServerProcess& server : servers)
      rssAfter += server.Status("VmRSS");
    // Each agency stores ten automatic readings, so a complete run counts agencies * 10 rows under
    // this load's prefix.
    long stored = CountRows(database, "JCJG_JCDW_AUTO", prefix + "%");
    std::printf("%9d %14.0f %10.1f %9.2f ms %9ld %9.1f MB %9.1f MB %ld/%d readings%s\n", agencies,
                served * 60.0 / elapsed, frames / elapsed, p99, peakThreads, peakRss / 1024.0,
                rssAfter / 1024.0, stored, agencies * 10,
                served == agencies && stored == agencies * 10L ? "" : "  (NOT ALL SERVED)");
    std::fflush(stdout);
  }
  // The servers run through all the loads and are stopped only at the end.
  for (ServerProcess& server : servers)
    server.Stop();
  mysql_library_end();
  return 0;
}
