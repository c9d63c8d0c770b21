#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "FrameBudget.h"
#include "ServerDatabase.h"
#include "protocol/Protocol.h"

namespace pelvar::server {

// Knobs that let tests and trials provoke the client's less common paths.
struct SessionOptions {
  std::string greeting{protocol::kGreeting};
  // When not empty, every identifier line is refused with this message.
  std::string guidRejection;
  // A session in which nothing arrives for this long is ended.
  std::chrono::seconds idleLimit{300};
  // A frame announcing more bytes than this ends its session.
  std::uint32_t maxFrameLength = 64u * 1024u * 1024u;
  // A session is ended this long after it began, whatever it is doing.
  std::chrono::seconds sessionLimit{600};
  // A request (line or frame) must arrive whole within this long after its
  // first byte, plus one second for every kRequestRate bytes of a frame.
  std::chrono::seconds requestTime{20};
  static constexpr std::uint32_t kRequestRate = 64u * 1024u;
};

// One client connection, from greeting to close, on the calling thread:
// greets, then answers every command line and every statement frame with
// exactly one line, in order. Owns its socket and closes it on return. A
// frame's bytes are taken from the shared budget (which must outlive the
// session) as they are received, never before, and given back once the
// frame is answered. Only upload statements are run (see UploadStatement.h),
// all of one agency: the first agency number the session names, in a
// statement or in the identifier line, is the only one it may use.
class Session {
 public:
  Session(int number, int socket, std::string peer, const DatabaseOptions& database,
          const SessionOptions& options, FrameBudget& budget);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Returns when the client closes, on a socket error, on a malformed or
  // over-long request, after idleLimit without a byte, when a request is
  // not whole in its time, after sessionLimit, or after Interrupt.
  void Serve();

  // Makes a Serve blocked in a read return soon; callable from any thread.
  void Interrupt();

 private:
  bool HandleLine(const std::string& line);
  void HandleFrame(const std::string& statement);
  bool Send(const std::string& line);
  // Waits for bytes until the first deadline; the reason it passed, or
  // empty when bytes (or the end) came.
  std::string WaitForBytes();
  // Takes bytes from the budget, waiting for room until the first deadline;
  // the reason when it gave up, else empty.
  std::string TakeBudget(std::uint64_t bytes);
  // The earliest deadline and why the session ends when it passes.
  std::pair<std::chrono::steady_clock::time_point, std::string> Deadline() const;
  // True when the agency number is the session's (binding it when first).
  bool BindAgency(const std::string& agencyNumber);
  void Log(const std::string& text) const;

  const int number_;
  const int socket_;
  const std::string peer_;
  const SessionOptions& options_;
  FrameBudget& budget_;
  std::uint64_t budgetTaken_ = 0;  // for the frame being received or run
  ServerDatabase database_;
  protocol::RequestReader reader_;
  std::uint64_t frameTotal_ = 0;
  std::atomic<bool> interrupted_{false};
  std::chrono::steady_clock::time_point started_;
  std::optional<std::chrono::steady_clock::time_point> requestStarted_;
  std::chrono::steady_clock::time_point lastBytes_;
  std::optional<std::string> agencyNumber_;
};

}  // namespace pelvar::server
