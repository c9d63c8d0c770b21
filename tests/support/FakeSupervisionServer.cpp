/*
 * Plays the supervision server in tests. Script() gives a ScriptedPeer a callable that runs Serve
 * on each accepted connection. Serve sends the greeting, then reads GBK command lines, converts
 * each to UTF-8, records it, and answers from the public reply fields or the verdict callbacks. An
 * announce line carries a statement count; after a kReady reply that many frames are read and each
 * statement is answered in turn. Serve runs on the peer's thread while tests read the records
 * through the accessors, so every record is guarded by mutex_.
 */
#include "support/FakeSupervisionServer.h"

#include "platform/Clock.h"
#include "protocol/Protocol.h"
#include "text/Gbk.h"
#include "text/Regional.h"
#include "text/Strings.h"

namespace pelvar::testing {

ScriptedPeer::Script FakeSupervisionServer::Script() {
  return [this](PeerConnection& connection) { Serve(connection); };
}

void FakeSupervisionServer::Serve(PeerConnection& connection) {
  connection.SendLine(protocol::EncodeLine(text::Utf8ToGbk(greeting)));
  // The loop has no exit of its own; it ends when a read or send throws, or when a verdict returns
  // kCloseNow.
  for (;;) {
    std::string line = text::GbkToUtf8(connection.ReadLine());
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    if (protocol::MatchesPrefix(line, protocol::kAnnounce)) {
      int count = std::stoi(std::string(protocol::KeywordArgument(line, protocol::kAnnounce)));
      connection.SendLine(protocol::EncodeLine(text::Utf8ToGbk(announceReply)));
      // With any reply other than kReady, no frames are read for this announce, and the next line
      // is taken as a command.
      if (announceReply != protocol::kReady)
        continue;
      for (int i = 0; i < count; ++i) {
        std::string frame = connection.ReadFrame();
        // The first four bytes are the frame's length header, so only the rest is the statement
        // text.
        std::string statement = text::GbkToUtf8(frame.substr(4));
        {
          std::lock_guard lock(mutex_);
          rawFrames_.push_back(frame);
          statements_.push_back(statement);
        }
        // rawVerdict takes precedence over verdict, and its bytes go out as given, without line
        // encoding or GBK conversion.
        if (rawVerdict) {
          std::string raw = rawVerdict(statement);
          if (beforeReply)
            beforeReply();
          connection.Send(raw);
          continue;
        }
        std::string reply = verdict(statement);
        if (beforeReply)
          beforeReply();
        if (reply == kCloseNow) {
          connection.Close();
          return;
        }
        connection.SendLine(protocol::EncodeLine(text::Utf8ToGbk(reply)));
      }
    } else if (protocol::MatchesPrefix(line, protocol::kGuid)) {
      // An empty guidReply means accept, followed by the current time stamp.
      std::string reply = guidReply.empty() ? std::string(protocol::kGuidAccepted) +
                                                  text::TimeStamp(platform::Now())
                                            : guidReply;
      connection.SendLine(protocol::EncodeLine(text::Utf8ToGbk(reply)));
    } else if (protocol::MatchesPrefix(line, protocol::kNotice)) {
      connection.SendLine(protocol::EncodeLine(text::Utf8ToGbk(noticeReply)));
    } else {
      connection.SendLine(
          protocol::EncodeLine(std::string(protocol::kRejected) + "unknown command"));
    }
  }
}

std::vector<std::string> FakeSupervisionServer::Statements() const {
  std::lock_guard lock(mutex_);
  return statements_;
}

std::vector<std::string> FakeSupervisionServer::RawFrames() const {
  std::lock_guard lock(mutex_);
  return rawFrames_;
}

std::vector<std::string> FakeSupervisionServer::CommandLines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace pelvar::testing
