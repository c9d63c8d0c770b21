/*
 * Tests ServerLink, the client side of a line-and-frame protocol, against ScriptedPeer loopback
 * servers, and SendStartStopNotice, which runs one connect, greeting, command and reply round on a
 * shared link and journals the outcome. A session follows a fixed order: OpenSession,
 * CheckGreeting, then SendCommandLine or SendStatementFrame with ReadReplyLine, then CloseSession.
 * A second OpenSession while one is open throws "Already connected." A pump callback set on the
 * link runs while it waits, so tests can close the session mid-wait. The StartStopNotice fixture
 * pins the clock so that the journal's path and time stamps are known in advance.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "LinkTestPrefix.h"
#include "platform/Clock.h"
#include "protocol/Protocol.h"
#include "support/LoopbackPorts.h"
#include "support/RecordingDisplay.h"
#include "support/ScriptedPeer.h"
#include "text/Gbk.h"
#include "text/Regional.h"
#include "upload/ServerLink.h"
#include "upload/StartStopNotice.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WindowsText.h"
#endif

namespace pelvar::upload {
namespace {

// Why a file in a missing folder cannot be opened, in the system's words.
#ifdef _WIN32
const std::string kNoSuchFolder =
    pelvar::platform::windows_text::SystemErrorText(ERROR_PATH_NOT_FOUND);
#else
const std::string kNoSuchFolder = "No such file or directory";
#endif

namespace fs = std::filesystem;
using testing::PeerConnection;
using testing::RecordingDisplay;
using testing::ScriptedPeer;
using text::Utf8ToGbk;
using namespace protocol;

// Runs call and returns the what() text of a CommError it throws, or an empty string if it returns
// normally. Any other exception escapes and fails the test, so an empty result means no
// communication error was thrown.
template <typename Call>
std::string CommMessage(Call&& call) {
  try {
    call();
  } catch (const CommError& error) {
    return error.what();
  }
  return "";
}

TEST(ServerLink, ResolvesHostTextsWithoutFailing) {
  EXPECT_EQ(ServerLink::ResolveServerHost("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(ServerLink::ResolveServerHost("localhost"), "127.0.0.1");
  EXPECT_EQ(ServerLink::ResolveServerHost("10.0.0.7"), "10.0.0.7");
  // No entry (a name too long for any DNS query, so nothing leaves the
  // machine): 0.0.0.0.
  const std::string unknown = std::string(70, 'x') + ".invalid";
  EXPECT_EQ(ServerLink::ResolveServerHost(unknown), "0.0.0.0");
  // A text the lookup cannot even take comes back unchanged.
  const std::string withNul("127.0.0.1\0x", 11);
  // This text is 11 bytes and has an embedded NUL, so the lookup rejects it and the input comes
  // back byte for byte.
  EXPECT_EQ(ServerLink::ResolveServerHost(withNul), withNul);

  ServerLink link;
  EXPECT_EQ(
      CommMessage([&] { link.OpenSession(unknown, 80); }),
      testing::SocketMessage(testing::kAddressNotAvailable, "Cannot assign requested address."));
  EXPECT_EQ(CommMessage([&] { link.OpenSession("127.0.0.1", testing::ClosedLoopbackPort()); }),
            testing::SocketMessage(testing::kRefused, "Connection refused."));
  EXPECT_FALSE(link.IsSessionOpen());
}

// Only the exact keyword followed by LF or CR LF is accepted. A trailing blank, lower case, a
// shorter keyword or a second CR all fail.
TEST(ServerLink, AcceptsOnlyTheExactGreeting) {
  const std::vector<std::pair<std::string, bool>> greetings = {
      {"ZQJCJGSITE2\r\n", true},  {"ZQJCJGSITE2\n", true},   {"ZQJCJGSITE2 \r\n", false},
      {"zqjcjgsite2\r\n", false}, {"ZQJCJGSITE\r\n", false}, {"ZQJCJGSITE2\r\r\n", false},
  };
  ScriptedPeer peer([&](PeerConnection& c) {
    // Index() numbers the accepted connections, so the nth OpenSession in the loop below receives
    // the nth greeting.
    c.SendLine(greetings[static_cast<std::size_t>(c.Index())].first);
    c.WaitForClientClose();
  });
  ServerLink link;
  for (const auto& [greeting, accepted] : greetings) {
    link.OpenSession("127.0.0.1", peer.Port());
    EXPECT_EQ(link.CheckGreeting(), accepted) << greeting;
    // Each session must be closed, or the next OpenSession would throw "Already connected."
    link.CloseSession();
  }
  // The call confirms that all six connections ran their script.
  EXPECT_TRUE(peer.WaitForScripts(static_cast<int>(greetings.size())));
}

// MatchesWholeLine is exact and case-sensitive. MatchesPrefixAnyCase ignores case but needs the
// whole keyword, including its trailing blank, so a bare "ZQJCJGERROR" or "ZQJCJGGUIDOK" does not
// match.
TEST(ServerLink, KeywordRecognition) {
  EXPECT_TRUE(MatchesWholeLine("ZQJCJGOK", kAccepted));
  EXPECT_FALSE(MatchesWholeLine("ZQJCJGOK ", kAccepted));
  EXPECT_FALSE(MatchesWholeLine("zqjcjgok", kAccepted));
  EXPECT_FALSE(MatchesPrefixAnyCase("zqjcjgok", kRejected));
  EXPECT_TRUE(MatchesPrefixAnyCase("zqjcjgerror Duplicate entry for key 'PRIMARY'", kRejected));
  EXPECT_TRUE(MatchesPrefixAnyCase("ZQJCJGERROR ", kRejected));
  EXPECT_FALSE(MatchesPrefixAnyCase("ZQJCJGERROR", kRejected));  // the blank belongs to it
  EXPECT_TRUE(MatchesPrefixAnyCase("ZqjcjgGuidOk 2011-5-2 8:31:15", kGuidAccepted));
  EXPECT_FALSE(MatchesPrefixAnyCase("ZQJCJGGUIDOK", kGuidAccepted));
  EXPECT_TRUE(MatchesPrefixAnyCase("zqjcjgguiderror no such agency", kGuidRefused));

  // Over the wire: CR CR LF keeps one CR, so that is no acceptance; reply
  // texts come back from GBK.
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE2\r\n");
    c.ReadLine();
    // The reader strips only one line end, so "ZQJCJGOK\r" reaches the caller and matches neither
    // keyword.
    c.SendLine("ZQJCJGOK\r\r\n");
    c.ReadLine();
    // Two replies arrive in one send. The link buffers the rest, so the second ReadReplyLine
    // returns the GBK line converted to UTF-8.
    c.SendLine("ZQJCJGOK\n" + Utf8ToGbk("ZQJCJGERROR 主键重复") + "\r\n");
    c.WaitForClientClose();
  });
  ServerLink link;
  link.OpenSession("127.0.0.1", peer.Port());
  ASSERT_TRUE(link.CheckGreeting());
  link.SendCommandLine("ZQJCJGSEND 2");
  std::string reply = link.ReadReplyLine();
  EXPECT_EQ(reply, "ZQJCJGOK\r");
  EXPECT_FALSE(MatchesWholeLine(reply, kAccepted));
  EXPECT_FALSE(MatchesPrefixAnyCase(reply, kRejected));
  link.SendCommandLine("ZQJCJGSEND 1");
  EXPECT_EQ(link.ReadReplyLine(), "ZQJCJGOK");
  EXPECT_EQ(link.ReadReplyLine(), "ZQJCJGERROR 主键重复");
  link.CloseSession();
  EXPECT_TRUE(peer.WaitForScripts(1));
  // Each command line goes out followed by CR LF.
  EXPECT_EQ(peer.Received(), "ZQJCJGSEND 2\r\nZQJCJGSEND 1\r\n");
}

// A statement frame is a 4-byte big-endian byte count followed by the statement in GBK. Reply
// lines may be up to 16384 GBK bytes long. Worked example: 300 ASCII bytes give 00 00 01 2C (0x12C
// = 300), for 304 bytes in all.
TEST(ServerLink, FramesAndLinesCountGbkBytes) {
  std::vector<std::string> frames;
  std::string longLine;
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE2\r\n");
    // The peer reads one frame per statement and answers the first two. The third frame, which is
    // empty, is answered with the two long lines.
    frames.push_back(c.ReadFrame());
    c.SendLine("ZQJCJGOK\r\n");
    frames.push_back(c.ReadFrame());
    c.SendLine("ZQJCJGOK\r\n");
    frames.push_back(c.ReadFrame());
    // 8192 Chinese characters: 16384 GBK bytes, the longest line allowed.
    std::string line;
    for (int i = 0; i < 8192; ++i)
      line += "\xD6\xD0";  // 中
    // The first line is exactly 16384 bytes. The second has one byte more because of the trailing
    // x.
    c.SendLine(line + "\n" + line + "x\n");
    c.WaitForClientClose();
  });
  ServerLink link;
  link.OpenSession("127.0.0.1", peer.Port());
  EXPECT_TRUE(link.IsSessionOpen());
  // Opening again is refused and leaves the session as it was.
  EXPECT_EQ(CommMessage([&] { link.OpenSession("127.0.0.1", peer.Port()); }), "Already connected.");
  ASSERT_TRUE(link.CheckGreeting());

  const std::string statement300 =
      "INSERT INTO JCJG_JCDW_GC VALUES ('" + std::string(264, 'a') + "')";
  // 34 bytes of prefix, 264 'a' characters and the closing "')" make 300 bytes, which sets the
  // length prefix checked below.
  ASSERT_EQ(statement300.size(), 300u);
  link.SendStatementFrame(statement300);
  EXPECT_EQ(link.ReadReplyLine(), "ZQJCJGOK");
  const std::string chinese = "INSERT INTO T VALUES ('检测报告上传成功了吗')";  // 10 characters
  link.SendStatementFrame(chinese);
  EXPECT_EQ(link.ReadReplyLine(), "ZQJCJGOK");
  // An empty statement is still sent, as a frame whose length is zero.
  link.SendStatementFrame("");
  std::string expectedLong;
  for (int i = 0; i < 8192; ++i)
    expectedLong += "中";
  // The 16384-byte line is accepted and comes back as 8192 characters in UTF-8.
  EXPECT_EQ(link.ReadReplyLine(), expectedLong);
  // The second line is 16385 bytes, one over the limit, so reading it throws.
  EXPECT_EQ(CommMessage([&] { link.ReadReplyLine(); }), "Max line length exceeded.");
  link.CloseSession();
  EXPECT_FALSE(link.IsSessionOpen());
  ASSERT_TRUE(peer.WaitForScripts(1));

  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].size(), 304u);
  EXPECT_EQ(frames[0], std::string("\x00\x00\x01\x2C", 4) + statement300);
  const std::string gbk =
      "INSERT INTO T VALUES ('\xBC\xEC\xB2\xE2\xB1\xA8\xB8\xE6\xC9\xCF\xB4\xAB\xB3\xC9\xB9\xA6"
      "\xC1\xCB\xC2\xF0')";
  // 25 ASCII bytes plus 10 characters of 2 GBK bytes each give 45, or 0x2D, in the prefix.
  // Counting UTF-8 bytes would give 55.
  ASSERT_EQ(gbk.size(), 25u + 20u);
  EXPECT_EQ(frames[1], std::string("\x00\x00\x00\x2D", 4) + gbk);
  EXPECT_EQ(frames[2], std::string(4, '\0'));
}

// SendStatementFrame never throws, with or without a session. ReadReplyLine and SendCommandLine
// throw "Not Connected" when there is no session. A read that finds the peer gone throws a
// graceful-close error and ends the session.
TEST(ServerLink, BrokenConnectionsNeverFailAFrameButFailTheReply) {
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE2\r\n");
    c.Close();  // right after the greeting
  });
  ServerLink link;
  link.SendStatementFrame("SELECT 1");  // no session: nothing happens
  EXPECT_EQ(CommMessage([&] { link.ReadReplyLine(); }), "Not Connected");
  EXPECT_EQ(CommMessage([&] { link.SendCommandLine("ZQJCJGSEND 1"); }), "Not Connected");
  // CloseSession without a session does nothing and does not throw.
  link.CloseSession();

  link.OpenSession("127.0.0.1", peer.Port());
  ASSERT_TRUE(link.CheckGreeting());
  link.SendCommandLine("ZQJCJGSEND 1");
  // The peer closed after the greeting, so reading the reply fails and the session ends.
  EXPECT_EQ(CommMessage([&] { link.ReadReplyLine(); }), "Connection Closed Gracefully.");
  EXPECT_FALSE(link.IsSessionOpen());
  link.SendStatementFrame("INSERT INTO T VALUES ('1')");
  // The link remembers the peer's close: reading again repeats the graceful-close text instead of
  // "Not Connected", until CloseSession clears it.
  EXPECT_EQ(CommMessage([&] { link.ReadReplyLine(); }), "Connection Closed Gracefully.");
  link.CloseSession();
  EXPECT_EQ(CommMessage([&] { link.ReadReplyLine(); }), "Not Connected");
  EXPECT_TRUE(peer.WaitForScripts(1));
  // Only the command line arrived; the frame sent after the close went nowhere.
  EXPECT_EQ(peer.Received(), "ZQJCJGSEND 1\r\n");
}

// Fixture for the notices. It holds a prefix root for the journal, a display that records log
// lines, and one link that every notice in a test shares.
class StartStopNotice : public ::testing::Test {
 protected:
  // Pins the local clock so that the month folder and day file named in JournalFile, and the
  // stamps checked in JournalLines, follow from these fields.
  void SetUp() override { platform::SetLocalTime({2031, 2, 3, 10, 0, 0, 0}); }

  fs::path JournalFile() const {
    // make_preferred gives the path the platform's separators, so its string() matches the path
    // inside the open-file error text expected later.
    return (prefix.Root() / "var/log/pelvar/203102/20310203.log").make_preferred();
  }

  // The journal as UTF-8 lines, each checked to end in CR LF and to start
  // with a plausible time stamp, which is then cut off.
  std::vector<std::string> JournalLines() const {
    // The journal is written in GBK, so it is converted to UTF-8 before comparing.
    std::string bytes = text::GbkToUtf8(LinkTestPrefix::ReadBytes(JournalFile()));
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t end = bytes.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "line without CR LF";
      if (end == std::string::npos)
        break;
      std::string line = bytes.substr(at, end - at);
      // rfind with position 0 is a starts-with check. The stamp has no zero padding, and matching
      // only up to "10:0" lets the seconds vary while the test runs.
      EXPECT_EQ(line.rfind("2031-2-3 10:0", 0), 0u) << line;
      // The second blank ends the stamp, which is a date and a time. The kept text starts with
      // that blank, which is why the expected lines begin with " ".
      std::size_t blank = line.find(' ', line.find(' ') + 1);
      lines.push_back(line.substr(blank));
      at = end + 2;
    }
    return lines;
  }

  LinkTestPrefix prefix;
  RecordingDisplay display;
  ServerLink link;
};

// Four notices run on one link, one per connection. Only the exact "ZQJCJG_STARSTOP_OK" line is
// journaled as success. A trailing blank, an empty line and lower case are each journaled as
// failure, and none of them writes to the display.
TEST_F(StartStopNotice, JournalsTheServersAnswer) {
  const std::vector<std::string> answers = {"ZQJCJG_STARSTOP_OK\r\n", "ZQJCJG_STARSTOP_OK \r\n",
                                            "\r\n", "zqjcjg_starstop_ok\n"};
  ScriptedPeer peer([&](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE2\r\n");
    c.ReadLine();
    c.SendLine(answers[static_cast<std::size_t>(c.Index())]);
    c.WaitForClientClose();
  });
  SendStartStopNotice(link, display, "启动上传", "0001", "127.0.0.1", peer.Port());
  for (std::size_t i = 1; i < answers.size(); ++i) {
    // A host given as "localhost" works because it is resolved before connecting.
    SendStartStopNotice(link, display, "停止上传", "0001", "localhost", peer.Port());
  }
  EXPECT_FALSE(link.IsSessionOpen());
  EXPECT_TRUE(display.logLines.empty()) << display.LogText();
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{" 启动上传 成功！", " 停止上传 失败！",
                                                      " 停止上传 失败！", " 停止上传 失败！"}));
  ASSERT_TRUE(peer.WaitForScripts(4));
  // The command carries the keyword, the site number and the GBK-encoded label, and ends in CR LF.
  EXPECT_EQ(peer.Received(0), "ZQJCJG_STARSTOP 0001 \xC6\xF4\xB6\xAF\xC9\xCF\xB4\xAB\r\n");
  EXPECT_EQ(peer.Received(1), "ZQJCJG_STARSTOP 0001 \xCD\xA3\xD6\xB9\xC9\xCF\xB4\xAB\r\n");
}

// With a wrong greeting, no command is sent, nothing is journaled and no error is shown. Only the
// journal folder exists, because it is made before connecting.
TEST_F(StartStopNotice, RefusedGreetingRecordsNothing) {
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE3\r\n");
    c.WaitForClientClose();
  });
  SendStartStopNotice(link, display, "启动上传", "0001", "127.0.0.1", peer.Port());
  EXPECT_TRUE(display.logLines.empty()) << display.LogText();
  EXPECT_TRUE(fs::is_directory(JournalFile().parent_path()));  // made before connecting
  EXPECT_FALSE(fs::exists(JournalFile()));
  EXPECT_FALSE(link.IsSessionOpen());
  ASSERT_TRUE(peer.WaitForScripts(1));
  EXPECT_EQ(peer.Received(), "");
}

// Each failure adds exactly one display line: a fixed prefix, the exception category and its
// message. Every failure leaves the link closed.
TEST_F(StartStopNotice, ErrorsBecomeOneLogLine) {
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE2\r\n");
    c.ReadLine();
    // The peer closes after reading the command, so the notice's wait for the reply fails.
    c.Close();  // no answer
  });
  SendStartStopNotice(link, display, "停止上传", "0001", "127.0.0.1", peer.Port());
  EXPECT_EQ(display.logLines,
            std::vector<std::string>{
                "无法连接远程服务器。Communication Exception: Connection Closed Gracefully."});
  EXPECT_TRUE(JournalLines().empty());
  EXPECT_FALSE(link.IsSessionOpen());

  display.logLines.clear();
  const std::uint16_t closedPort = testing::ClosedLoopbackPort();
  SendStartStopNotice(link, display, "停止上传", "0001", "127.0.0.1", closedPort);
  EXPECT_EQ(
      display.logLines,
      std::vector<std::string>{"无法连接远程服务器。Communication Exception: " +
                               testing::SocketMessage(testing::kRefused, "Connection refused.")});

  // Stop while a session is open (an upload cycle waits for a reply): the
  // notice cannot connect, and the session is closed on its way out.
  display.logLines.clear();
  // SetScript replaces the script for later connections on the same peer.
  peer.SetScript([](PeerConnection& c) { c.WaitForClientClose(); });
  // This session stays open, so the notice's own OpenSession throws "Already connected." The
  // notice then closes this session on its way out.
  link.OpenSession("127.0.0.1", peer.Port());
  SendStartStopNotice(link, display, "停止上传", "0001", "127.0.0.1", peer.Port());
  EXPECT_EQ(
      display.logLines,
      std::vector<std::string>{"无法连接远程服务器。Communication Exception: Already connected."});
  EXPECT_FALSE(link.IsSessionOpen());

  // A journal that cannot be opened: the general error line, the session closed.
  display.logLines.clear();
  // With the log tree removed, opening the journal fails with the system's missing-folder text,
  // reported under the general category.
  fs::remove_all(prefix.Root() / "var/log/pelvar");
  peer.SetScript([](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE2\r\n");
    c.WaitForClientClose();
  });
  SendStartStopNotice(link, display, "启动上传", "0001", "127.0.0.1", peer.Port());
  EXPECT_EQ(display.logLines,
            std::vector<std::string>{"无法连接远程服务器。VCL Exception: Cannot open file \"" +
                                     JournalFile().string() + "\". " + kNoSuchFolder});
  EXPECT_FALSE(link.IsSessionOpen());
  ASSERT_TRUE(peer.WaitForScripts(3));
  // The journal is opened before the command goes out, so the third connection receives nothing.
  EXPECT_EQ(peer.Received(2), "");
  EXPECT_EQ(display.LogLineCount(), 1);
}

// The pump closes the session on its second call while the notice waits for an answer. The wait
// then ends with the graceful-close error, and nothing is journaled.
TEST_F(StartStopNotice, StopDuringTheWaitForTheAnswer) {
  ScriptedPeer peer([](PeerConnection& c) {
    c.SendLine("ZQJCJGSITE2\r\n");
    c.WaitForClientClose();  // never answers
  });
  int pumps = 0;
  // The link calls the pump repeatedly while it waits.
  link.SetPump([&] {
    if (++pumps == 2)
      link.CloseSession();
  });
  SendStartStopNotice(link, display, "启动上传", "0001", "127.0.0.1", peer.Port());
  EXPECT_EQ(display.logLines,
            std::vector<std::string>{
                "无法连接远程服务器。Communication Exception: Connection Closed Gracefully."});
  EXPECT_TRUE(JournalLines().empty());
}

TEST_F(StartStopNotice, StopWhileACycleConnects) {
  // The operator stops while the cycle's connect is unanswered: the stop
  // notice cannot open a second session, the session is closed, and the
  // suspended connect ends with a communication error.
  testing::SilentListener silent;
  // The limit is long enough that the pump, not a timeout, ends the first connect.
  link.SetConnectLimit(std::chrono::seconds(20));
  int pumps = 0;
  link.SetPump([&] {
    if (++pumps == 2) {
      // This notice runs inside the outer connect. The link already counts that connect as an open
      // session, so the notice fails with "Already connected." and closes it.
      SendStartStopNotice(link, display, "停止上传", "0001", "127.0.0.1", silent.Port());
      if (link.IsSessionOpen())
        link.CloseSession();
    }
  });
  EXPECT_EQ(CommMessage([&] { link.OpenSession("127.0.0.1", silent.Port()); }),
            "Connection Closed Gracefully.");
  // Exactly two pumps: closing the session ended the outer connect's wait.
  EXPECT_EQ(pumps, 2);
  EXPECT_FALSE(link.IsSessionOpen());
  EXPECT_EQ(
      display.logLines,
      std::vector<std::string>{"无法连接远程服务器。Communication Exception: Already connected."});

  // Unanswered to the end: the (shortened) limit.
  link.SetPump(nullptr);
  // With no pump and a 300 ms limit, the silent listener lets the connect run out of time.
  link.SetConnectLimit(std::chrono::milliseconds(300));
  EXPECT_EQ(CommMessage([&] { link.OpenSession("127.0.0.1", silent.Port()); }),
            "Connect timed out.");
  EXPECT_FALSE(link.IsSessionOpen());
}

}  // namespace
}  // namespace pelvar::upload
