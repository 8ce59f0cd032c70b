/*
 * Checks how an outgoing byte string is rendered for the trace and how SendStr runs against a
 * scripted port. A send first flushes pending input, then traces the text, then writes, and a
 * failure ends it with one report. The fixture shares the port, reporter and trace lines with each
 * test, so a test scripts the port, calls Send and reads back what was recorded.
 */
#include <gtest/gtest.h>

#include "ey24/driver_profile.h"
#include "frame/serial_send_str.h"
#include "recording_reporter.h"
#include "scripted_port.h"

namespace {

using serial_test::ScriptedPort;

TEST(SendStrTraceText, NamesControlLinesAndAFinalAckF) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The hex escapes end their own literal, because "\x06F" would be read as the single byte 0x6F.
  // The pair becomes ACKF only at the end of the text. Input is cut at a NUL or after 511 bytes
  // before the pair is looked for: 509 + 2 bytes still fit, while 510 + 2 lose the F and keep a
  // bare 0x06.
  const Case cases[] = {
      {"P01205/", "P01205/"},
      {"P01205/\x06"
       "F",
       "P01205/ACKF"},
      {"\x06"
       "F",
       "ACKF"},
      {"F", "F"},
      {"\x06", "\x06"},
      {"P01\x06"
       "F/",
       "P01\x06"
       "F/"},
      {"\n\r", "LFCR"},
      {"\r\n", "\r\n"},
      {"\x1c", "FS"},
      {"\x1c\x1c", "\x1c\x1c"},
      {std::string("P0\0"
                   "12",
                   5),
       "P0"},
      {std::string(600, 'A'), std::string(511, 'A')},
      {std::string(509, 'A') + "\x06"
                               "F",
       std::string(509, 'A') + "ACKF"},
      {std::string(510, 'A') + "\x06"
                               "F",
       std::string(510, 'A') + "\x06"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        frame::SendStrTraceText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
        c.text)
        << c.bytes.size() << " bytes";
}

class SendStrTest : public ::testing::Test {
 protected:
  SendStrTest() : state(ey24::kDriverProfile, 7, &reporter) {
    state.port.Set(port);
    state.trace = [this](std::string_view d, std::string_view t) {
      lines.push_back(std::string(d) + " " + std::string(t));
    };
  }
  bool Send(const std::string& bytes) {
    return frame::SendStr(state, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // Both ids share one text, so only the id tells a failed flush (262) from a failed write (263).
  testing_support::RecordingReporter reporter{[](int id) -> const char* {
    return id == 262 || id == 263 ? "VPIS2N%02d> SendStr() Failed to flush comm port rc = %d"
                                  : nullptr;
  }};
  std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>();
  frame::ComState state;
  std::vector<std::string> lines;
};

TEST_F(SendStrTest, FlushesTracesAndWritesAllBytesIncludingAckF) {
  port->queued = 3;
  port->reads = {{"old"}};
  EXPECT_TRUE(
      Send("P???40H/\x06"
           "F"));
  EXPECT_EQ(port->written,
            "P???40H/\x06"
            "F");
  EXPECT_EQ(lines, (std::vector<std::string>{"TX P???40H/ACKF"}));
  EXPECT_TRUE(reporter.Messages().empty());
}

TEST_F(SendStrTest, AFailedFlushSendsNothing) {
  port->queued = 1;
  // The failing read makes the flush return 1, which is the rc in the message.
  port->reads = {{"", true}};
  EXPECT_FALSE(Send("P01205/"));
  EXPECT_EQ(port->written, "");
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].id, 262);
  EXPECT_EQ(reporter.Messages()[0].msgClass, frame::kClassInfo);
  EXPECT_EQ(reporter.Messages()[0].text, "VPIS2N07> SendStr() Failed to flush comm port rc = 1");
}

TEST_F(SendStrTest, FailedAndShortWritesReportTheWriteResult) {
  struct Case {
    bool fails;
    long limit;
    const char* bytes;
    const char* text;
  };
  // The rc is the result code of the write, not a byte count: 7 for a failure, 2 for a short
  // write.
  const Case cases[] = {
      {true, -1, "\x1c", "VPIS2N07> SendStr() Failed to flush comm port rc = 7"},
      {false, 2, "P01205/", "VPIS2N07> SendStr() Failed to flush comm port rc = 2"},
  };
  for (const auto& c : cases) {
    reporter.Clear();
    port->writeFails = c.fails;
    port->writeLimit = c.limit;
    EXPECT_FALSE(Send(c.bytes));
    ASSERT_EQ(reporter.Messages().size(), 1u);
    EXPECT_EQ(reporter.Messages()[0].id, 263);
    EXPECT_EQ(reporter.Messages()[0].text, c.text);
  }
  // Both strings were traced although their writes failed, since the trace comes before the write.
  EXPECT_EQ(lines, (std::vector<std::string>{"TX FS", "TX P01205/"}));
}

TEST_F(SendStrTest, WithoutAPortTheFlushFails) {
  state.port.Set(nullptr);
  EXPECT_FALSE(Send("P01205/"));
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{262}));
}

}  // namespace
