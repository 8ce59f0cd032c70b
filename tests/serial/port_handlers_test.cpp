// The host's port requests in both drivers' variants, over pseudo-terminals, the null device and
// missing ports.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <map>

#include "ey24/driver_profile.h"
#include "ey36/driver_profile.h"
#include "frame/serial_port_handlers.h"
#include "pty_pair.h"
#include "recording_reporter.h"
#include "scripted_port.h"

namespace {

using DriverKind = const frame::DriverProfile*;
// The two profiles select the driver variant under test. Instance compares these pointers to
// choose matching line settings.
const DriverKind kEy36 = &ey36::kDriverProfile;
const DriverKind kEy24 = &ey24::kDriverProfile;
using serial_test::MapDirectory;
using serial_test::PtyPair;
using serial_test::ScriptedPort;

// Message formats by id, which RecordingReporter expands into the texts the tests compare. The
// blank at the end of 27 is part of the expected text. Driver number 4 turns "%02d" into "04".
const std::map<int, const char*> kFormats = {
    {20, "VPIS36%02d: CloseCom() failed! COM Port Handle = %d"},
    {21, "VPIS36%02d: ReOpenCom() failed!"},
    {22, "VPIS36%02d: Entering ChangeVpiParams()"},
    {23, "VPIS36%02d: ChangeVpiParams() COM '%s' closed successfully"},
    {24, "VPIS36%02d: ChangeVpiParams() Failed to close COM '%s'"},
    {25, "VPIS36%02d: ChangeVpiParams() COM '%s' opened successfully"},
    {26, "VPIS36%02d: ChangeVpiParams() failed to open COM '%s'"},
    {27, "VPIS36%02d: ChangeVpiParams() returned successfully "},
    {264, "VPIS2N%02d> CloseCom() exited 2"},
    {265, "VPIS2N%02d> ReOpenCom() exited 2"},
    {266, "VPIS2N%02d> ReOpenCom() exited 0"},
    {267, "VPIS2N%02d> ChangeVpiParams() open new COM port failed"},
};

ComParams Params(const char* name, int32_t timeout = 0, uint16_t baud = 0, uint16_t byteSize = 0,
                 uint16_t stopBits = 0, uint16_t parity = 0) {
  // Value-initialised, so copying at most size - 1 characters leaves the name terminated.
  ComParams p{};
  std::strncpy(p.portName, name, sizeof p.portName - 1);
  p.timeout = timeout;
  p.baud = baud;
  p.byteSize = byteSize;
  p.stopBits = stopBits;
  p.parity = parity;
  return p;
}

// One driver with its own reporter and state. The reporter is declared first because the state is
// given its address and must not outlive it.
struct Instance {
  explicit Instance(DriverKind kind, const std::string& mapDirectory, const char* port = "COM5")
      : state(*kind, 4, &reporter) {
    frame::ComSettings s;
    frame::SetPortName(s, port);
    // The line settings differ between the drivers and from what the tests pass in, so a kept
    // setting can be told from a changed one: the zero-baud case expects 7, 1 and 3 back.
    s.baud = 19200;
    s.byteSize = kind == kEy36 ? 8 : 7;
    s.stopBits = kind == kEy36 ? 0 : 1;
    s.parity = kind == kEy36 ? 0 : 3;
    s.flowFlags = kind == kEy36 ? 0x4333 : 0x0303;
    state.SetSettings(s);
    state.timeout = 500;
    state.mapDirectory = mapDirectory;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : reporter.Messages()) texts.push_back(m.text);
    return texts;
  }
  // Returns 0 when there is no port or the port cannot tell its time-out, so a comparison with a
  // nonzero value also proves that a port is open.
  uint32_t ReadTimeoutMs() {
    uint32_t ms = 0;
    auto port = state.port.Get();
    if (!port || !port->GetReadTimeout(ms)) return 0;
    return ms;
  }

  testing_support::RecordingReporter reporter{[](int id) -> const char* {
    auto it = kFormats.find(id);
    return it == kFormats.end() ? nullptr : it->second;
  }};
  frame::ComState state;
};

class PortHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The check sits in SetUp because gtest's fatal assertions cannot be used in a constructor.
    // COM9 is mapped to a device that does not exist, which gives the tests an open that fails.
    ASSERT_TRUE(first.Ok() && second.Ok());
    map.Write("COM5 = " + first.SlaveName() + "\nCOM6 = " + second.SlaveName() +
              "\nCOM9 = /dev/nosuch-tty\n");
  }
  PtyPair first, second;
  MapDirectory map;
};

TEST_F(PortHandlersTest, CloseComWithoutAPortDoesNothing) {
  for (DriverKind kind : {kEy36, kEy24}) {
    Instance in(kind, map.Path());
    EXPECT_EQ(frame::CloseCom(in.state), 0);
    EXPECT_TRUE(in.reporter.Messages().empty());
  }
}

// A failed close leaves the same port object in the state, so the driver still holds it. Both
// variants return 2 but differ in message and class, 32 against 64.
TEST_F(PortHandlersTest, CloseComThatFailsKeepsThePortAndReports) {
  struct Case {
    DriverKind kind;
    int id;
    int msgClass;
    const char* text;
  };
  const Case cases[] = {
      {kEy36, 20, 32, "VPIS3604: CloseCom() failed! COM Port Handle = 42"},
      {kEy24, 264, 64, "VPIS2N04> CloseCom() exited 2"},
  };
  for (const auto& c : cases) {
    Instance in(c.kind, map.Path());
    auto port = std::make_shared<ScriptedPort>();
    port->closeFails = true;
    in.state.port.Set(port);
    EXPECT_EQ(frame::CloseCom(in.state), 2);
    EXPECT_EQ(in.state.port.Get(), port);
    ASSERT_EQ(in.reporter.Messages().size(), 1u);
    EXPECT_EQ(in.reporter.Messages()[0].id, c.id);
    EXPECT_EQ(in.reporter.Messages()[0].msgClass, c.msgClass);
    EXPECT_EQ(in.reporter.Messages()[0].text, c.text);
  }
}

TEST_F(PortHandlersTest, ReOpenComOfAMissingPortFailsWithItsMessage) {
  struct Case {
    DriverKind kind;
    const char* text;
  };
  for (const auto& c : {Case{kEy36, "VPIS3604: ReOpenCom() failed!"},
                        Case{kEy24, "VPIS2N04> ReOpenCom() exited 2"}}) {
    Instance in(c.kind, map.Path(), "COM9");
    EXPECT_EQ(frame::ReOpenCom(in.state), 2);
    EXPECT_FALSE(in.state.port.IsOpen());
    EXPECT_EQ(in.Texts(), (std::vector<std::string>{c.text}));
    // Here both drivers use class 32, although EY24 reports its successful reopen with 64.
    EXPECT_EQ(in.reporter.Messages()[0].msgClass, 32);
  }
}

// The read time-out after opening differs: EY36 gets 1000 ms although its state says 500, while
// EY24 gets ten times its state's value, 5000 ms. EY36 says nothing on success.
TEST_F(PortHandlersTest, ReOpenComInEachDriver) {
  Instance ey36(kEy36, map.Path());
  EXPECT_EQ(frame::ReOpenCom(ey36.state), 0);
  EXPECT_TRUE(ey36.state.usePort);
  EXPECT_EQ(ey36.ReadTimeoutMs(), 1000u);
  EXPECT_TRUE(ey36.reporter.Messages().empty());
  EXPECT_EQ(frame::CloseCom(ey36.state), 0);
  EXPECT_FALSE(ey36.state.port.IsOpen());

  Instance ey24(kEy24, map.Path());
  EXPECT_EQ(frame::ReOpenCom(ey24.state), 0);
  EXPECT_EQ(ey24.ReadTimeoutMs(), 5000u);
  EXPECT_EQ(ey24.Texts(), (std::vector<std::string>{"VPIS2N04> ReOpenCom() exited 0"}));
  EXPECT_EQ(ey24.reporter.Messages()[0].msgClass, 64);
}

// The close message 23 is missing from the expected texts: a change to the port already open fails
// before the old one is given up. The same object stays in place and still carries data, and the
// new time-out of 900 is not taken over.
TEST_F(PortHandlersTest, Ey36ChangeToTheOpenPortFailsAndKeepsItInUse) {
  Instance in(kEy36, map.Path());
  ASSERT_EQ(frame::ReOpenCom(in.state), 0);
  auto before = in.state.port.Get();
  EXPECT_EQ(frame::ChangeVpiParams(in.state, Params("COM5", 900, 9600, 7, 0, 2)), 2);
  EXPECT_EQ(in.Texts(), (std::vector<std::string>{"VPIS3604: Entering ChangeVpiParams()",
                                                  "VPIS3604: ChangeVpiParams() failed to open "
                                                  "COM 'COM5'"}));
  EXPECT_EQ(in.state.port.Get(), before);
  const uint8_t bytes[] = {'o', 'k'};
  EXPECT_EQ(frame::WritePort(*before, bytes, 2), 0);
  EXPECT_EQ(first.Read(2), "ok");
  EXPECT_EQ(in.state.timeout, 500);
}

TEST_F(PortHandlersTest, Ey36ChangeToAnotherPortClosesTheOldOne) {
  Instance in(kEy36, map.Path());
  ASSERT_EQ(frame::ReOpenCom(in.state), 0);
  EXPECT_EQ(frame::ChangeVpiParams(in.state, Params("COM6", 900, 9600, 7, 0, 2)), 0);
  EXPECT_EQ(in.Texts(),
            (std::vector<std::string>{"VPIS3604: Entering ChangeVpiParams()",
                                      "VPIS3604: ChangeVpiParams() COM 'COM5' closed successfully",
                                      "VPIS3604: ChangeVpiParams() COM 'COM6' opened successfully",
                                      "VPIS3604: ChangeVpiParams() returned successfully "}));
  // One class per message in the order above; just the line about the opened port has 32.
  const std::vector<int> classes = {0, 0, 32, 0};
  for (std::size_t i = 0; i < classes.size(); ++i)
    EXPECT_EQ(in.reporter.Messages()[i].msgClass, classes[i]);
  // Only the name changes: the line settings and the time-out stay.
  frame::ComSettings s = in.state.Settings();
  EXPECT_STREQ(s.portName, "COM6");
  EXPECT_EQ(s.baud, 19200);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(in.state.timeout, 500);
  // On Linux the master side of a pseudo-terminal reports the settings of its slave, so this shows
  // the speed the driver really set on COM6: 19200, not the 9600 asked for.
  termios tio;
  ASSERT_EQ(tcgetattr(second.Master(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), speed_t{B19200});
  // COM5 is free again.
  EXPECT_EQ(frame::OpenPort("COM5", {}, map.Path()).code, 0);
}

TEST_F(PortHandlersTest, Ey36ChangeToTheNullDeviceTakesTheRecordSettings) {
  Instance in(kEy36, map.Path());
  ASSERT_EQ(frame::ReOpenCom(in.state), 0);
  EXPECT_EQ(frame::ChangeVpiParams(in.state, Params("NUL", 0, 9600, 7, 2, 2)), 0);
  EXPECT_EQ(in.state.port.Get()->Kind(), platform::PortKind::kNull);
  EXPECT_STREQ(in.state.Settings().portName, "NUL");
  // Again onto the same null device: the previous one is released, not kept.
  std::weak_ptr<platform::SerialPort> old = in.state.port.Get();
  EXPECT_EQ(frame::ChangeVpiParams(in.state, Params("NUL", 0, 9600, 7, 2, 2)), 0);
  EXPECT_TRUE(old.expired());
  EXPECT_EQ(frame::OpenPort("COM5", {}, map.Path()).code, 0);
}

// Ids 22, 23, 26 show the order: entered, old port closed, new port not opened. The close comes
// first, so a failed open leaves the state without a port, and its settings already name COM9.
TEST_F(PortHandlersTest, Ey36ChangeToAMissingPortLosesTheOldOne) {
  Instance in(kEy36, map.Path());
  ASSERT_EQ(frame::ReOpenCom(in.state), 0);
  EXPECT_EQ(frame::ChangeVpiParams(in.state, Params("COM9")), 2);
  EXPECT_EQ(in.reporter.Ids(), (std::vector<int>{22, 23, 26}));
  EXPECT_FALSE(in.state.port.IsOpen());
  EXPECT_STREQ(in.state.Settings().portName, "COM9");
}

TEST_F(PortHandlersTest, Ey24ChangeAppliesTimeOutAndSettings) {
  struct Case {
    const char* what;
    ComParams params;
    int32_t timeout;
    uint16_t baud, byteSize, stopBits, parity;
    speed_t speed;
  };
  // Baud 0 keeps the whole line setting, not just the speed: the record's 8, 0, 0 is ignored and
  // 7, 1, 3 stays. For the time-out both 0 and -1 leave the 500 in place.
  const Case cases[] = {
      {"time-out and settings", Params("COM6", 800, 9600, 8, 0, 0), 800, 9600, 8, 0, 0, B9600},
      {"zero baud keeps the settings", Params("COM6", 0, 0, 8, 0, 0), 500, 19200, 7, 1, 3, B19200},
      {"-1 keeps the time-out", Params("COM6", -1, 4800, 6, 2, 1), 500, 4800, 6, 2, 1, B4800},
  };
  for (const auto& c : cases) {
    Instance in(kEy24, map.Path());
    ASSERT_EQ(frame::ReOpenCom(in.state), 0);
    // Drops the "exited 0" message of the reopen, so the check for no messages covers the change
    // alone.
    in.reporter.Clear();
    EXPECT_EQ(frame::ChangeVpiParams(in.state, c.params), 0) << c.what;
    EXPECT_TRUE(in.reporter.Messages().empty()) << c.what;
    EXPECT_EQ(in.state.timeout, c.timeout) << c.what;
    frame::ComSettings s = in.state.Settings();
    EXPECT_STREQ(s.portName, "COM6");
    EXPECT_EQ(s.baud, c.baud) << c.what;
    EXPECT_EQ(s.byteSize, c.byteSize) << c.what;
    EXPECT_EQ(s.stopBits, c.stopBits) << c.what;
    EXPECT_EQ(s.parity, c.parity) << c.what;
    // The state's time-out times ten gives milliseconds: 800 becomes 8000 on the new port.
    EXPECT_EQ(in.ReadTimeoutMs(), static_cast<uint32_t>(c.timeout) * 10) << c.what;
    termios tio;
    ASSERT_EQ(tcgetattr(second.Master(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.what;
    // The old port was closed first.
    auto reopened = frame::OpenPort("COM5", {}, map.Path());
    EXPECT_EQ(reopened.code, 0) << c.what;
  }
}

TEST_F(PortHandlersTest, Ey24ChangeThatCannotOpenReports267) {
  Instance in(kEy24, map.Path());
  ASSERT_EQ(frame::ReOpenCom(in.state), 0);
  in.reporter.Clear();
  EXPECT_EQ(frame::ChangeVpiParams(in.state, Params("COM9", 700)), 2);
  EXPECT_EQ(in.Texts(),
            (std::vector<std::string>{"VPIS2N04> ChangeVpiParams() open new COM port failed"}));
  EXPECT_EQ(in.reporter.Messages()[0].msgClass, 64);
  EXPECT_FALSE(in.state.port.IsOpen());
  // The new time-out has been taken over although the open failed, unlike in EY36, where a failed
  // change kept the old one.
  EXPECT_EQ(in.state.timeout, 700);
}

TEST_F(PortHandlersTest, ReadExactlyNeedsAllBytes) {
  Instance in(kEy24, map.Path());
  // Without a port the call must return before it touches the buffer, which is null here.
  EXPECT_FALSE(frame::ReadExactly(in.state, nullptr, 1));  // no port
  ASSERT_EQ(frame::ReOpenCom(in.state), 0);
  // Sets a short limit, so that the incomplete read at the end gives up soon.
  frame::SetReadTimeout(*in.state.port.Get(), 5);
  ASSERT_TRUE(first.Write("U01205\n\r"));
  // Eight characters and a zero that stays behind them, so the buffer can be compared as a string.
  uint8_t buffer[9] = {};
  EXPECT_TRUE(frame::ReadExactly(in.state, buffer, 8));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "U01205\n\r");
  // Two bytes of the three asked for: a partial read counts as a failure.
  ASSERT_TRUE(first.Write("U0"));
  EXPECT_FALSE(frame::ReadExactly(in.state, buffer, 3));
}

}  // namespace
