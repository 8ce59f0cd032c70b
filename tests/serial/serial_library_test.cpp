/*
 * Checks the result codes and port calls of the serial library, mostly on a scripted port whose
 * log shows which calls were made and in what order. Reads, writes, time-outs and flushes are
 * driven by scripted steps and failure flags, without real waiting. The open tests use the null
 * device and real paths instead, and show how the same calls behave on a port that takes
 * everything and returns nothing.
 */
#include "frame/serial_library.h"

#include <gtest/gtest.h>

#include "scripted_port.h"

namespace {

using serial_test::ScriptedPort;

// One script and its outcome: code 0 when count bytes came, 7 when an empty or failing read ended
// the call early. The bytes received until then are still delivered and counted.
struct ReadCase {
  const char* what;
  std::deque<ScriptedPort::ReadStep> steps;
  std::size_t count;
  int code;
  std::size_t received;
  std::string bytes;
};

TEST(ReadPort, GoesOnAcrossTimeOutsUntilAllBytesOrAnEmptyRead) {
  const ReadCase cases[] = {
      {"4 bytes, then 6 after a further time-out", {{"ABCD"}, {"EFGHIJ"}}, 10, 0, 10, "ABCDEFGHIJ"},
      {"the remaining 6 never come", {{"ABCD"}, {""}}, 10, 7, 4, "ABCD"},
      {"nothing at all", {{""}}, 3, 7, 0, ""},
      {"a failing read after some bytes", {{"AB"}, {"", true}}, 5, 7, 2, "AB"},
      {"all in one read", {{"12345"}}, 5, 0, 5, "12345"},
  };
  for (const auto& c : cases) {
    ScriptedPort port;
    port.reads = c.steps;
    uint8_t buffer[16] = {};
    // A value no case expects, so a count left unset shows up.
    std::size_t received = 99;
    EXPECT_EQ(frame::ReadPort(port, buffer, c.count, &received), c.code) << c.what;
    EXPECT_EQ(received, c.received) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), c.bytes) << c.what;
  }
}

// Of 65540 bytes the first read may ask for 65535, which leaves 5. The 3 that come are a short
// read but not an empty one, so a third read asks for the last 2.
TEST(ReadPort, AsksOnlyForTheMissingBytesAtMost65535AtATime) {
  ScriptedPort port;
  port.reads = {{std::string(65535, 'x')}, {std::string(3, 'y')}, {std::string(2, 'z')}};
  std::vector<uint8_t> buffer(65540);
  EXPECT_EQ(frame::ReadPort(port, buffer.data(), buffer.size()), 0);
  EXPECT_EQ(port.readSizes, (std::vector<std::size_t>{65535, 5, 2}));
  EXPECT_EQ(buffer[65535], 'y');
  EXPECT_EQ(buffer[65539], 'z');
}

TEST(WritePort, TellsShortAndFailedWrites) {
  ScriptedPort port;
  std::size_t written = 0;
  const uint8_t bytes[] = {1, 2, 3, 4};
  EXPECT_EQ(frame::WritePort(port, bytes, 4, &written), 0);
  EXPECT_EQ(written, 4u);
  port.writeLimit = 3;
  // 2 is the code for a short write; the count of 3 comes back through the pointer.
  EXPECT_EQ(frame::WritePort(port, bytes, 4, &written), 2);
  EXPECT_EQ(written, 3u);
  port.writeFails = true;
  EXPECT_EQ(frame::WritePort(port, bytes, 4, &written), 7);
}

TEST(SetReadTimeout, ReturnsThePreviousTimeOutAndSkipsAnUnchangedOne) {
  ScriptedPort port;
  // The library counts in units of 10 ms: 150 sets 1500 ms, and the previous 1000 ms come back as
  // 100.
  EXPECT_EQ(frame::SetReadTimeout(port, 150), 100);  // from the 1000 ms of a fresh port
  EXPECT_EQ(port.timeoutMs, 1500u);
  EXPECT_EQ(frame::SetReadTimeout(port, 150), 150);
  // The second call asked for the value already in force, so the port was set only once.
  EXPECT_EQ(port.timeoutSets, 1);
  port.timeoutsWork = false;
  // 0 stands for a time-out that could not be read or set.
  EXPECT_EQ(frame::SetReadTimeout(port, 500), 0);
}

TEST(FlushInput, EmptyQueueReturnsAtOnceWithoutReading) {
  ScriptedPort port;
  EXPECT_EQ(frame::FlushInput(port), 0);
  EXPECT_EQ(port.log, (std::vector<std::string>{"queue"}));
}

TEST(FlushInput, ReadsFullBlocksAwayAndRestoresTheTimeOut) {
  ScriptedPort port;
  port.queued = 1100;
  // A read shorter than the 512-byte block ends the flush: 1100 = 512 + 512 + 76. The fourth step
  // must therefore stay in the script.
  port.reads = {
      {std::string(512, 'a')}, {std::string(512, 'b')}, {std::string(76, 'c')}, {"never read"}};
  EXPECT_EQ(frame::FlushInput(port), 0);
  // The drain runs with a 50 ms time-out, and the caller's 1000 ms are put back afterwards.
  EXPECT_EQ(port.log, (std::vector<std::string>{"queue", "timeout 50", "read 512", "read 512",
                                                "read 512", "timeout 1000"}));
  EXPECT_EQ(port.reads.size(), 1u);
}

TEST(FlushInput, AFailingReadFailsTheFlush) {
  ScriptedPort port;
  port.queueKnown = false;  // also reads when the queue cannot be asked
  port.reads = {{std::string(512, 'a')}, {"", true}};
  EXPECT_EQ(frame::FlushInput(port), 1);
  // The time-out is restored on the failure path too.
  EXPECT_EQ(port.timeoutMs, 1000u);
}

TEST(OpenPort, NullDeviceOpensWithoutConfigurationReadsNothingTakesWrites) {
  frame::OpenPortResult opened = frame::OpenPort("NUL", platform::LineSettings{}, "");
  ASSERT_EQ(opened.code, 0);
  ASSERT_TRUE(opened.port);
  uint8_t buffer[4];
  std::size_t received = 9;
  // An empty read gives the same code, 7, as a time-out on a real line.
  EXPECT_EQ(frame::ReadPort(*opened.port, buffer, 4, &received), 7);
  EXPECT_EQ(received, 0u);
  const uint8_t bytes[] = {'A', 'T', '\r'};
  EXPECT_EQ(frame::WritePort(*opened.port, bytes, 3), 0);
  EXPECT_EQ(frame::SetReadTimeout(*opened.port, 100), 0);
  EXPECT_EQ(frame::FlushInput(*opened.port), 0);
  EXPECT_EQ(frame::ClosePort(*opened.port), 0);
}

TEST(OpenPort, MissingOrUnresolvablePortsFailWithOne) {
  const char* names[] = {"/dev/nosuch", "LPT1", "", "COM0"};
  for (const char* name : names)
    EXPECT_EQ(frame::OpenPort(name, platform::LineSettings{}, "").code, 1) << name;
}

// The device opens, but it has no terminal attributes, which gives 4 instead of the 1 of a failed
// open.
TEST(OpenPort, AFileThatIsNoTerminalHasNoLineState) {
  EXPECT_EQ(frame::OpenPort("/dev/null", platform::LineSettings{}, "").code, 4);
}

}  // namespace
