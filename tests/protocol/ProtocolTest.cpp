/*
 * Checks that RequestReader cuts fed bytes into requests: newline-ended lines by default, then
 * length-headed frames while frames are expected. Next reports kNeedMore until a whole request is
 * buffered, and bytes split across any number of Feed calls join up. ExpectFrames must come before
 * the frame bytes it covers; FramesExpected counts down to zero, and then lines resume. Limits on
 * line and frame length give kMalformed.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/Protocol.h"

namespace pelvar::protocol {
namespace {

using Kind = RequestReader::Kind;

TEST(RequestReaderTest, SplitsLinesAndFramesAsAnnounced) {
  RequestReader reader;
  // The trailing "ZQJC" is not yet a line, so it stays buffered for the next Feed.
  reader.Feed("ZQJCJGSEND 2\r\nZQJC");
  RequestReader::Request r = reader.Next();
  EXPECT_EQ(r.kind, Kind::kLine);
  EXPECT_EQ(r.text, "ZQJCJGSEND 2");
  EXPECT_EQ(reader.Next().kind, Kind::kNeedMore);

  // A line split across two reads.
  reader.Feed("JGGUID J01 X\n");
  r = reader.Next();
  EXPECT_EQ(r.text, "ZQJCJGGUID J01 X");

  reader.ExpectFrames(2);
  std::string two = EncodeFrame("insert 1;") + EncodeFrame("insert 二;");
  reader.Feed(two.substr(0, 3));
  EXPECT_EQ(reader.Next().kind, Kind::kNeedMore);
  // After 3 + 9 = 12 bytes the first frame, a 4-byte header plus 9 bytes of text, is still one
  // byte short.
  reader.Feed(two.substr(3, 9));
  EXPECT_EQ(reader.Next().kind, Kind::kNeedMore);
  reader.Feed(two.substr(12));
  r = reader.Next();
  EXPECT_EQ(r.kind, Kind::kFrame);
  EXPECT_EQ(r.text, "insert 1;");
  r = reader.Next();
  EXPECT_EQ(r.kind, Kind::kFrame);
  EXPECT_EQ(r.text, "insert 二;");
  EXPECT_EQ(reader.FramesExpected(), 0u);

  // After the frames, lines again; an empty frame is a frame.
  reader.Feed("a\r\r\nb\n");
  // Only the CR right before the LF is dropped, so an earlier CR stays in the text.
  EXPECT_EQ(reader.Next().text, "a\r");
  EXPECT_EQ(reader.Next().text, "b");
  reader.ExpectFrames(1);
  // An all-zero header announces a body of length zero.
  reader.Feed(std::string(4, '\0'));
  r = reader.Next();
  EXPECT_EQ(r.kind, Kind::kFrame);
  EXPECT_EQ(r.text, "");
}

TEST(RequestReaderTest, RefusesOverlongLinesAndFrames) {
  {
    RequestReader reader;
    reader.Feed(std::string(16384, 'x') + "\r\n");
    RequestReader::Request r = reader.Next();
    EXPECT_EQ(r.kind, Kind::kLine);
    EXPECT_EQ(r.text.size(), 16384u);
  }
  {
    RequestReader reader;
    reader.Feed(std::string(16385, 'x') + "\n");
    EXPECT_EQ(reader.Next().kind, Kind::kMalformed);
  }
  {
    // Without an LF the reader gives up once no line can fit any more.
    RequestReader reader;
    reader.Feed(std::string(16385, 'x'));
    // 16385 bytes may still be a 16384-byte line plus its CR, so the reader waits.
    EXPECT_EQ(reader.Next().kind, Kind::kNeedMore);
    reader.Feed("x");
    EXPECT_EQ(reader.Next().kind, Kind::kMalformed);
    reader.Feed("\nok\n");
    // Once malformed, the reader stays malformed even after a valid line arrives.
    EXPECT_EQ(reader.Next().kind, Kind::kMalformed);
  }
  {
    RequestReader reader;
    reader.ExpectFrames(1);
    // This header announces one byte more than the reader allows, so it is refused before any body
    // arrives.
    reader.Feed(std::string("\x01\x00\x00\x01", 4));
    EXPECT_EQ(reader.Next().kind, Kind::kMalformed);
    RequestReader exact;
    exact.ExpectFrames(1);
    exact.Feed(std::string("\x01\x00\x00\x00", 4) + "abc");
    EXPECT_EQ(exact.Next().kind, Kind::kNeedMore);
  }
}

}  // namespace
}  // namespace pelvar::protocol
