/*
 * Serves one client connection. Serve loops asking the request reader for the next complete
 * request; when it needs more bytes it polls against the earliest of the idle, session and
 * per-request deadlines, takes budget for frame bytes just before recv, and feeds what arrived.
 * Command lines go to HandleLine, which answers announce, identifier and notice lines; frames go
 * to HandleFrame, which recognises the upload statement, checks its agency and runs it through the
 * session's own database connection. Budget held for the current frame collects in budgetTaken_
 * and is given back once the frame is answered, or by the destructor if the session ends
 * mid-frame. Interrupt may run on another thread: it sets the atomic flag and shuts the socket so
 * a blocked poll or recv returns.
 */
#include "Session.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "LocalTime.h"
#include "Log.h"
#include "UploadStatement.h"
#include "text/Gbk.h"
#include "text/Regional.h"

namespace pelvar::server {
namespace {

// Upper bound for one recv, and the size of the buffer it reads into.
constexpr std::size_t kReceiveBlock = 32768;
// Statements are logged up to this many bytes; the rest is elided.
constexpr std::size_t kLoggedStatement = 300;

// Refusals of frames and identifier lines that are never run.
constexpr std::string_view kNotUploadStatement = "refused: not an upload statement";
constexpr std::string_view kOtherAgency = "refused: not the agency number of this session";

// The wire is GBK; the log is UTF-8.
std::string ForLog(const std::string& gbk, std::size_t limit = std::string::npos) {
  // The limit counts wire bytes, before conversion to UTF-8.
  if (gbk.size() <= limit)
    return text::GbkToUtf8(gbk);
  return text::GbkToUtf8(gbk.substr(0, limit)) + "...";
}

// "ZQJCJGSEND n": n a decimal count without sign.
bool ParseCount(std::string_view text, std::uint64_t& count) {
  if (text.empty())
    return false;
  // Parsing into an unsigned type accepts no sign, an overflowing count fails, and the end check
  // refuses trailing bytes: "12" passes, "12x", "-1" and "+1" do not.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

Session::Session(int number, int socket, std::string peer, const DatabaseOptions& database,
                 const SessionOptions& options, FrameBudget& budget)
    : number_(number),
      socket_(socket),
      peer_(std::move(peer)),
      options_(options),
      budget_(budget),
      database_(database),
      reader_(options.maxFrameLength) {}

Session::~Session() {
  budget_.Give(budgetTaken_);
  ::close(socket_);
}

std::pair<std::chrono::steady_clock::time_point, std::string> Session::Deadline() const {
  // The idle deadline is the starting candidate; each later candidate replaces it only when it
  // falls earlier. With the defaults, at the start the idle deadline (start+300 s) wins over the
  // session one (start+600 s); once bytes keep arriving past 300 s, the session limit wins.
  std::pair<std::chrono::steady_clock::time_point, std::string> first{
      lastBytes_ + options_.idleLimit,
      "ended: idle for " + std::to_string(options_.idleLimit.count()) + " s"};
  auto earlier = [&first](std::chrono::steady_clock::time_point when, std::string why) {
    if (when < first.first)
      first = {when, std::move(why)};
  };
  earlier(started_ + options_.sessionLimit,
          "ended: session longer than " + std::to_string(options_.sessionLimit.count()) + " s");
  if (requestStarted_) {
    // Integer division: a frame of 1 MiB pending gives 20 + 1048576/65536 = 36 s, while a frame
    // under 64 KiB, or a line (length 0), gets just requestTime.
    auto allowed = options_.requestTime + std::chrono::seconds(reader_.PendingFrameLength() /
                                                               SessionOptions::kRequestRate);
    earlier(*requestStarted_ + allowed,
            "ended: request not whole within " + std::to_string(allowed.count()) + " s");
  }
  return first;
}

std::string Session::WaitForBytes() {
  using Clock = std::chrono::steady_clock;
  auto [deadline, why] = Deadline();
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return why;
    pollfd fd{socket_, POLLIN, 0};
    // The timeout is capped at 60 s; the loop recomputes what is left, so a long wait is split
    // into slices. A timeout or EINTR goes round again; bytes, a hang-up or any other poll error
    // return empty and leave it to recv to tell which.
    int n = ::poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
    if (n != 0 && !(n < 0 && errno == EINTR))
      return {};  // bytes, an end or an error: recv tells which
  }
}

std::string Session::TakeBudget(std::uint64_t bytes) {
  auto [deadline, why] = Deadline();
  bool late = false;
  // The callback is the give-up test handed to Take; it records whether the deadline passed so the
  // reason can tell a timeout from an Interrupt.
  bool taken = budget_.Take(bytes, [&] {
    late = std::chrono::steady_clock::now() >= deadline;
    return late || interrupted_.load();
  });
  if (taken)
    return {};
  return late ? why : "ended by the server";
}

bool Session::BindAgency(const std::string& agencyNumber) {
  // The first agency number seen binds the session; every later one must match it byte for byte.
  if (!agencyNumber_)
    agencyNumber_ = agencyNumber;
  return *agencyNumber_ == agencyNumber;
}

void Session::Log(const std::string& text) const {
  LogLine("#" + std::to_string(number_) + " " + text);
}

void Session::Interrupt() {
  // The flag is set before the shutdown so that, when poll or recv wakes, Serve already sees it.
  interrupted_ = true;
  ::shutdown(socket_, SHUT_RDWR);
}

bool Session::Send(const std::string& line) {
  // send may write part of the line, so the loop continues from where it stopped; MSG_NOSIGNAL
  // turns a write to a closed peer into an error instead of SIGPIPE.
  std::string bytes = protocol::EncodeLine(line);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Log(std::string("send failed: ") + std::strerror(errno));
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void Session::Serve() {
  // Both the idle and the session deadline count from here.
  started_ = lastBytes_ = std::chrono::steady_clock::now();
  Log("connected from " + peer_);
  // When the greeting cannot be sent the session returns without logging an end; the destructor
  // still closes the socket.
  if (!Send(options_.greeting))
    return;

  std::string block(kReceiveBlock, '\0');
  std::string why = "closed by the client";
  for (;;) {
    protocol::RequestReader::Request request = reader_.Next();
    if (request.kind == protocol::RequestReader::Kind::kNeedMore) {
      // The request clock runs from the first iteration that finds bytes buffered without a whole
      // request, and is cleared whenever nothing is buffered.
      if (reader_.Buffered() == 0)
        requestStarted_.reset();
      else if (!requestStarted_)
        requestStarted_ = std::chrono::steady_clock::now();
      std::size_t wanted = block.size();
      std::uint32_t length = reader_.PendingFrameLength();
      if (length > 0) {
        // Never more than the frame still lacks: its room is exact.
        wanted = std::min(wanted, 4 + std::size_t{length} - reader_.Buffered());
      } else if (reader_.FramesExpected() > 0 && reader_.Buffered() < 4) {
        // A frame's header alone, so none of its statement comes unbudgeted.
        wanted = 4 - reader_.Buffered();
      }
      // After an Interrupt the wait is skipped: recv on the shut socket returns at once.
      if (!interrupted_) {
        if (std::string late = WaitForBytes(); !late.empty()) {
          why = late;
          break;
        }
      }
      // A frame's bytes take room only once they are there to be read.
      std::size_t taken = 0;
      // Only statement bytes of a frame whose length is known take budget; lines and frame headers
      // do not.
      if (length > 0 && !interrupted_) {
        if (std::string late = TakeBudget(wanted); !late.empty()) {
          why = late;
          break;
        }
        taken = wanted;
      }
      ssize_t n = ::recv(socket_, block.data(), wanted, 0);
      // Budget is kept only for bytes actually received. Example: 800 taken, recv returns 300, so
      // 500 go back and budgetTaken_ grows by 300; on an error or end, all 800 go back.
      std::size_t kept = std::min(taken, n > 0 ? static_cast<std::size_t>(n) : std::size_t{0});
      budget_.Give(taken - kept);
      budgetTaken_ += kept;
      if (n < 0 && errno == EINTR && !interrupted_)
        continue;
      if (interrupted_) {
        why = "ended by the server";
        break;
      }
      if (n < 0) {
        why = std::string("receive failed: ") + std::strerror(errno);
        break;
      }
      if (n == 0) {
        // The end of stream is reported as mid-request when part of one is buffered.
        if (reader_.Buffered() > 0)
          why += " inside a request";
        break;
      }
      lastBytes_ = std::chrono::steady_clock::now();
      reader_.Feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
      continue;
    }
    // Any complete request clears the request clock.
    requestStarted_.reset();
    if (request.kind == protocol::RequestReader::Kind::kMalformed) {
      why = "ended: " + request.text;
      break;
    }
    if (request.kind == protocol::RequestReader::Kind::kFrame) {
      HandleFrame(request.text);
      // The frame's text is dropped before its budget is given back, so the budget never counts
      // bytes still held.
      request.text = std::string();
      budget_.Give(budgetTaken_);
      budgetTaken_ = 0;
      // Time spent running a frame does not count as idle time.
      lastBytes_ = std::chrono::steady_clock::now();
      continue;
    }
    if (!HandleLine(request.text)) {
      why = "ended: the reply could not be sent";
      break;
    }
    lastBytes_ = std::chrono::steady_clock::now();
  }
  // Let the client see the end at once; the socket itself is closed when
  // the session is released.
  ::shutdown(socket_, SHUT_RDWR);
  Log(why);
}

bool Session::HandleLine(const std::string& line) {
  Log("< " + ForLog(line, kLoggedStatement));
  std::string answer;
  if (protocol::MatchesPrefix(line, protocol::kAnnounce)) {
    std::uint64_t count = 0;
    if (!ParseCount(protocol::KeywordArgument(line, protocol::kAnnounce), count)) {
      answer = std::string(protocol::kRejected) + "bad frame count";
    } else if (std::string reason = database_.EnsureConnected(); !reason.empty()) {
      // Not BUSK: the client sends nothing of this batch and keeps its rows.
      answer = std::string(protocol::kRejected) + "database unavailable: " + reason;
    } else {
      answer = protocol::kReady;
      // frameTotal_ keeps the announced count so HandleFrame can number the frames it answers.
      reader_.ExpectFrames(count);
      frameTotal_ = count;
    }
  } else if (protocol::MatchesPrefix(line, protocol::kGuid)) {
    std::string rest(protocol::KeywordArgument(line, protocol::kGuid));
    std::size_t blank = rest.find(' ');
    // The argument must be an agency number, one blank, then something more: "A B" passes; " B",
    // "A" and "A " are refused.
    if (blank == 0 || blank == std::string::npos || blank + 1 == rest.size()) {
      answer = std::string(protocol::kGuidRefused) + "malformed identifier line";
    } else if (!BindAgency(rest.substr(0, blank))) {
      answer = std::string(protocol::kGuidRefused) + std::string(kOtherAgency);
    } else if (!options_.guidRejection.empty()) {
      // The configured message is UTF-8; the wire wants GBK.
      answer = std::string(protocol::kGuidRefused) + text::Utf8ToGbk(options_.guidRejection);
    } else {
      text::DateTime now = LocalTimeNow();
      answer =
          std::string(protocol::kGuidAccepted) + text::ShortDate(now) + " " + text::LongTime(now);
    }
  } else if (protocol::MatchesPrefix(line, protocol::kNotice)) {
    answer = protocol::kNoticeAccepted;
  } else {
    answer = std::string(protocol::kRejected) + "unknown command";
  }
  Log("> " + ForLog(answer));
  return Send(answer);
}

void Session::HandleFrame(const std::string& statement) {
  // The position is derived from how many frames the reader still expects out of the announced
  // total.
  std::uint64_t index = frameTotal_ - reader_.FramesExpected();
  std::string position = "frame " + std::to_string(index) + "/" + std::to_string(frameTotal_);
  Log(position + " < " + ForLog(statement, kLoggedStatement));
  std::optional<UploadStatement> upload = RecogniseUploadStatement(statement);
  Outcome outcome;
  // Frames that are not recognised, or that name another agency, are refused without touching the
  // database; only recognised frames reach it, already split into their statements.
  if (!upload) {
    outcome = {Verdict::kRejected, std::string(kNotUploadStatement)};
  } else if (!BindAgency(upload->agencyNumber)) {
    outcome = {Verdict::kRejected, std::string(kOtherAgency)};
  } else {
    outcome = database_.ExecuteFrame(upload->statements);
  }
  std::string answer;
  switch (outcome.verdict) {
    case Verdict::kAccepted:
      answer = protocol::kAccepted;
      break;
    case Verdict::kRejected:
      answer = std::string(protocol::kRejected) + outcome.message;
      break;
    case Verdict::kRetry:
      answer = std::string(protocol::kRetry) + outcome.message;
      break;
  }
  Log(position + " > " + ForLog(answer));
  Send(answer);
}

}  // namespace pelvar::server
