/*
 * Checks what sending a modem command does to the port, step by step, and what it leaves behind on
 * failure. The fixture puts a scripted port into a driver state and collects trace lines, so a
 * test can compare the port's operations and the trace with exact lists. A command runs under a
 * time-out of 1500 and ends with the response time-out of 3000, also when a write fails.
 */
#include <gtest/gtest.h>

#include "ey36/driver_profile.h"
#include "frame/serial_modem_command.h"
#include "platform/clock.h"
#include "recording_reporter.h"
#include "scripted_port.h"

namespace {

using serial_test::ScriptedPort;
using Log = std::vector<std::string>;

// reporter is declared before state because state takes its address. Time compression is global,
// so the destructor sets it back to 1 for the tests that follow.
class ModemCommandTest : public ::testing::Test {
 protected:
  ModemCommandTest() : state(ey36::kDriverProfile, 3, &reporter) {
    platform::SetTimeCompression(1000);
    state.timeout = 300;
    state.port.Set(port);
    state.trace = [this](std::string_view d, std::string_view t) {
      lines.push_back(std::string(d) + " : " + std::string(t));
    };
  }
  ~ModemCommandTest() override { platform::SetTimeCompression(1); }

  testing_support::RecordingReporter reporter;
  std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>();
  frame::ComState state;
  Log lines;
};

TEST_F(ModemCommandTest, CommandsGetACarriageReturnUnlessTheyHaveOne) {
  struct Case {
    const char* command;
    Log log;
    Log trace;
  };
  const Case cases[] = {
      {"ATZ",
       {"timeout 1500", "queue", "write ATZ", "write \r", "timeout 3000"},
       {"TX : ATZ", "TX : CR"}},
      {"ATH0\r", {"timeout 1500", "queue", "write ATH0\r", "timeout 3000"}, {"TX : ATH0\r"}},
  };
  // The port is shared by the cases, so its log, the trace and the time-out are put back before
  // each one.
  for (const auto& c : cases) {
    port->log.clear();
    lines.clear();
    port->timeoutMs = 3000;
    EXPECT_EQ(frame::SendModemCommand(state, c.command), 0) << c.command;
    EXPECT_EQ(port->log, c.log) << c.command;
    EXPECT_EQ(lines, c.trace) << c.command;
  }
}

TEST_F(ModemCommandTest, EscapePulsesDtrAndSendsNoCarriageReturn) {
  EXPECT_EQ(frame::SendModemCommand(state, "+++"), 0);
  EXPECT_EQ(port->log, (Log{"timeout 1500", "dtr 0", "dtr 1", "write +++", "timeout 3000"}));
  EXPECT_EQ(lines, (Log{"TX : +++"}));
}

// A trace line is written only for a write that succeeded: the first command leaves no trace,
// while in the second part "ATZ" is traced and its carriage return is not.
TEST_F(ModemCommandTest, FailedWritesRestoreTheResponseTimeOut) {
  port->writeLimit = 2;
  EXPECT_EQ(frame::SendModemCommand(state, "ATDT1234"), 1);
  EXPECT_EQ(port->timeoutMs, 3000u);
  EXPECT_TRUE(lines.empty());

  // The command goes out but its carriage return does not.
  auto crFails = std::make_shared<ScriptedPort>();
  state.port.Set(crFails);
  crFails->writesBeforeFailure = 1;
  EXPECT_EQ(frame::SendModemCommand(state, "ATZ"), 1);
  EXPECT_EQ(crFails->written, "ATZ");
  EXPECT_EQ(crFails->timeoutMs, 3000u);
  EXPECT_EQ(lines, (Log{"TX : ATZ"}));
}

TEST_F(ModemCommandTest, NoPortNoCommand) {
  state.port.Set(nullptr);
  EXPECT_EQ(frame::SendModemCommand(state, "ATZ"), 1);
}

// The elapsed time is read from the compressed clock, so the 3100 ms pass in a few real
// milliseconds.
TEST_F(ModemCommandTest, EscapeWaitsAboutThreeSecondsOfDriverTime) {
  const int64_t start = platform::NowMs();
  EXPECT_EQ(frame::SendModemCommand(state, "+++"), 0);
  EXPECT_GE(platform::NowMs() - start, 3100);
}

}  // namespace
