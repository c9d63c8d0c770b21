/*
 * Runs a loopback listener on its own thread and hands each accepted connection, one at a time, to
 * the current script, wrapped in a PeerConnection. PeerConnection buffers received bytes in
 * pending_ so ReadLine, ReadBytes and ReadFrame can split them, and each received chunk is also
 * recorded in the peer under the connection's index. Reads poll in short slices so they notice the
 * peer stopping and the read limit. After a script returns or throws, a still-open connection is
 * closed and finishedCount_ is raised, which WaitForScripts waits on.
 */
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "protocol/Protocol.h"
#include "support/LoopbackPorts.h"

namespace pelvar::testing {

namespace {

// How long one wait for readiness lasts before stopping_ and the read deadline are checked again.
constexpr int kPollSliceMs = 20;

}  // namespace

void PeerConnection::Send(std::string_view bytes) {
  // A send may take only part of the bytes, so the rest is sent in further rounds until none is
  // left.
  while (!bytes.empty()) {
    if (fd_ == sockets::kNoSocket)
      throw PeerClosed("send on a closed peer connection");
    std::ptrdiff_t n = sockets::SendSome(fd_, bytes.data(), bytes.size());
    if (n < 0 && sockets::Retry())
      continue;
    if (n <= 0)
      throw PeerClosed("send failed: " + sockets::LastErrorText());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PeerConnection::ReceiveMore() {
  if (fd_ == sockets::kNoSocket)
    throw PeerClosed("read on a closed peer connection");
  // The deadline covers one call, that is one chunk of data, not a whole line or frame; readLimit_
  // is read once per call, so a test can change it between reads.
  auto deadline = std::chrono::steady_clock::now() + peer_.readLimit_.load();
  for (;;) {
    if (peer_.stopping_)
      throw PeerClosed("peer stopping");
    if (std::chrono::steady_clock::now() > deadline)
      throw PeerClosed("read limit passed");
    // Zero means nothing arrived within the slice, so the loop goes back to check the stop flag
    // and the deadline.
    if (sockets::WaitReady(fd_, false, kPollSliceMs) == 0)
      continue;
    char buffer[65536];
    std::ptrdiff_t n = sockets::ReceiveSome(fd_, buffer, sizeof buffer);
    if (n < 0 && sockets::Retry())
      continue;
    if (n > 0) {
      pending_.append(buffer, static_cast<std::size_t>(n));
      peer_.Record(index_, std::string_view(buffer, static_cast<std::size_t>(n)));
      return true;
    }
    // Zero is an orderly close by the client; a negative result that is not a retry is kept as a
    // reset for WaitForClientClose.
    lastEndWasReset_ = n < 0;
    return false;
  }
}

std::string PeerConnection::ReadLine() {
  std::size_t lf;
  while ((lf = pending_.find('\n')) == std::string::npos) {
    if (!ReceiveMore())
      throw PeerClosed("client closed before the end of a line");
  }
  std::string line = pending_.substr(0, lf);
  pending_.erase(0, lf + 1);
  // One trailing carriage return is dropped, so lines ending in CRLF and in LF read alike.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

std::string PeerConnection::ReadBytes(std::size_t count) {
  while (pending_.size() < count) {
    if (!ReceiveMore())
      throw PeerClosed("client closed before the expected bytes");
  }
  std::string bytes = pending_.substr(0, count);
  pending_.erase(0, count);
  return bytes;
}

std::string PeerConnection::ReadFrame() {
  std::string header = ReadBytes(4);
  // The frame is returned with its four-byte header in front; the body length is decoded from that
  // header.
  return header + ReadBytes(protocol::DecodeFrameLength(header));
}

bool PeerConnection::WaitForClientClose() {
  while (ReceiveMore()) {
  }
  // True when the client ended the connection in order, false when it was reset; a timeout or stop
  // throws PeerClosed instead.
  return !lastEndWasReset_;
}

void PeerConnection::Close() {
  if (fd_ == sockets::kNoSocket)
    return;
  // The send side is shut first and the socket drained until the client closes, so the client can
  // read everything sent before the socket goes; PeerClosed from the drain (read limit or stop) is
  // ignored.
  sockets::ShutdownSend(fd_);
  try {
    while (ReceiveMore()) {
    }
  } catch (const PeerClosed&) {
  }
  CloseNow();
}

void PeerConnection::Reset() {
  if (fd_ == sockets::kNoSocket)
    return;
  // The socket is set to reset on close, so the client sees the connection aborted rather than
  // ended in order.
  sockets::ResetOnClose(fd_);
  CloseNow();
}

void PeerConnection::CloseNow() {
  sockets::Close(fd_);
  fd_ = sockets::kNoSocket;
}

ScriptedPeer::ScriptedPeer(Script script) : script_(std::move(script)) {
  // port_ is filled in by ListenOnLoopback; the accept thread starts only after the listener
  // exists.
  listenFd_ = ListenOnLoopback(16, port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Run sees stopping_ within one poll slice, and so does any read in a running script, so the
  // join returns.
  stopping_ = true;
  thread_.join();
  sockets::Close(listenFd_);
}

void ScriptedPeer::SetScript(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

ScriptedPeer::Script ScriptedPeer::CurrentScript() {
  std::lock_guard lock(mutex_);
  return script_;
}

void ScriptedPeer::Run() {
  while (!stopping_) {
    if (sockets::WaitReady(listenFd_, false, kPollSliceMs) <= 0)
      continue;
    sockets::Fd fd = sockets::Accept(listenFd_);
    if (fd == sockets::kNoSocket)
      continue;
    int index;
    {
      std::lock_guard lock(mutex_);
      // Indexes follow the order of acceptance, and received_ gets its slot for this index before
      // the connection can Record into it.
      index = accepted_++;
      received_.emplace_back();
    }
    PeerConnection connection(*this, fd, index);
    // The script is copied under the lock, so a SetScript during a running script applies only to
    // later connections.
    Script script = CurrentScript();
    try {
      if (script)
        script(connection);
    } catch (const PeerClosed&) {
    } catch (const std::exception& error) {
      ADD_FAILURE() << "scripted peer, connection " << index << ": " << error.what();
    }
    if (connection.fd_ != sockets::kNoSocket)
      connection.Close();
    {
      std::lock_guard lock(mutex_);
      ++finishedCount_;
    }
    finished_.notify_all();
  }
}

void ScriptedPeer::Record(int index, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  received_[static_cast<std::size_t>(index)].append(bytes);
}

bool ScriptedPeer::WaitForScripts(int count) {
  std::unique_lock lock(mutex_);
  bool done =
      finished_.wait_for(lock, std::chrono::seconds(10), [&] { return finishedCount_ >= count; });
  if (!done)
    ADD_FAILURE() << "scripted peer: " << finishedCount_ << " of " << count << " scripts finished";
  return done;
}

int ScriptedPeer::AcceptedCount() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::string ScriptedPeer::Received(int index) const {
  std::lock_guard lock(mutex_);
  // An index with no connection yields an empty string.
  if (index < 0 || static_cast<std::size_t>(index) >= received_.size())
    return {};
  return received_[static_cast<std::size_t>(index)];
}

std::string ScriptedPeer::Received() const {
  std::lock_guard lock(mutex_);
  std::string all;
  // All connections' bytes, concatenated in the order the connections were accepted.
  for (const auto& bytes : received_)
    all += bytes;
  return all;
}

}  // namespace pelvar::testing
