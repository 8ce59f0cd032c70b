// The termios backend over pseudo-terminal pairs.
#include <gtest/gtest.h>
#include <termios.h>

#include "frame/serial_library.h"
#include "platform/termios_settings.h"
#include "pty_pair.h"
#include "wait_until.h"

namespace {

using serial_test::MapDirectory;
using serial_test::PtyPair;

// Checks a port opened on the slave end of a pseudo-terminal against what the master end sends,
// receives and reports. Each fixture test gets its own pair and a map file that ties COM5 to the
// slave, so Open() goes the full way from port name to device. Two plain tests need no terminal:
// one feeds termios structures to the settings code, the other checks the computed time of one
// character.
class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    map.Write("COM5 = " + pty.SlaveName() + "\n");
  }
  frame::OpenPortResult Open(platform::LineSettings line = {}) {
    return frame::OpenPort("COM5", line, map.Path());
  }

  PtyPair pty;
  MapDirectory map;
};

TEST_F(PtyPortTest, EveryByteValuePassesUnchangedBothWays) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  EXPECT_EQ(opened.port->Kind(), platform::PortKind::kPseudoTerminal);
  std::string all;
  // Zero is among the 256 values, so the size is passed along and no call can rely on a
  // terminator.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  ASSERT_EQ(
      frame::WritePort(*opened.port, reinterpret_cast<const uint8_t*>(all.data()), all.size()), 0);
  EXPECT_EQ(pty.Read(all.size()), all);

  // No CR/LF translation, no flow-control characters swallowed, no echo.
  const std::string in = std::string("A\r\nB\rC\n\x11\x13\x03\x1a\x7f\xff\0", 13);
  ASSERT_TRUE(pty.Write(in));
  uint8_t buffer[13];
  std::size_t received = 0;
  EXPECT_EQ(frame::ReadPort(*opened.port, buffer, sizeof buffer, &received), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), in);
  // An echo would come back to the master, so 50 ms without a byte shows that there was none.
  EXPECT_EQ(pty.Read(1, std::chrono::milliseconds(50)), "");
}

TEST(TermiosSettings, LineSettingsMapToTheTermiosFlags) {
  struct Case {
    platform::LineSettings line;
    tcflag_t size;
    tcflag_t parity;  // PARENB, PARODD, CMSPAR as set
    bool twoStop;
    speed_t speed;
  };
  // The line fields are baud, data bits, stop code and parity code. {9600, 7, 2, 4} gives CS7, two
  // stop bits and PARENB | CMSPAR, which is space parity; code 3 adds PARODD and becomes mark.
  // Stop code 1 sets CSTOPB as well, as termios has no flag for one and a half.
  const Case cases[] = {
      {{19200, 8, 0, 0}, CS8, 0, false, B19200},
      {{19200, 7, 0, 3}, CS7, PARENB | PARODD | CMSPAR, false, B19200},  // ey24link's default
      {{9600, 7, 2, 4}, CS7, PARENB | CMSPAR, true, B9600},
      {{2400, 6, 0, 1}, CS6, PARENB | PARODD, false, B2400},
      {{1200, 5, 1, 2}, CS5, PARENB, true, B1200},
      {{57600, 8, 0, 0}, CS8, 0, false, B57600},
  };
  for (const auto& c : cases) {
    termios tio{};
    // Starts with the unwanted flags set, so the test sees them cleared. From an empty structure
    // the case without parity would pass even if PARENB were left untouched.
    tio.c_iflag = ICRNL | IXON | INPCK | ISTRIP;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
    EXPECT_TRUE(platform::ApplyLineSettings(tio, c.line));
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << int(c.line.byteSize);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << int(c.line.parity);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop) << int(c.line.stopBits);
    EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.line.baud;
    // The starting value had CRTSCTS and lacked the other two, so this checks one flag taken away
    // and two added.
    EXPECT_EQ(tio.c_cflag & (CRTSCTS | CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
    EXPECT_EQ(tio.c_iflag, 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag, 0u);
  }
  termios tio{};
  // 14400 has no termios speed constant, which this function reports with false; a port can still
  // be opened at that speed.
  EXPECT_FALSE(platform::ApplyLineSettings(tio, {14400, 8, 0, 0}));
  platform::LineSettings handshake{9600, 8, 0, 0};
  handshake.rts = platform::RtsControl::kHandshake;
  platform::ApplyLineSettings(tio, handshake);
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
}

TEST_F(PtyPortTest, LineSettingsReachTheTerminal) {
  // A pseudo-terminal keeps the speed and the stop bits; data bits and parity it forces.
  struct Case {
    platform::LineSettings line;
    bool twoStop;
    speed_t speed;
  };
  const Case cases[] = {{{19200, 7, 0, 3}, false, B19200}, {{4800, 8, 2, 0}, true, B4800}};
  for (const auto& c : cases) {
    auto opened = Open(c.line);
    ASSERT_EQ(opened.code, 0);
    // Read through the master, which on Linux shows the settings made on the slave.
    termios tio;
    ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(frame::ClosePort(*opened.port), 0);
  }
}

TEST_F(PtyPortTest, UnusableSettingsFailWithFiveAndFreeThePort) {
  // One field is out of range in each: nine and four data bits, a baud of 0, stop code 3, parity
  // code 5.
  const platform::LineSettings bad[] = {
      {9600, 9, 0, 0}, {9600, 4, 0, 0}, {0, 8, 0, 0}, {9600, 8, 3, 0}, {9600, 8, 0, 5}};
  for (const auto& line : bad) EXPECT_EQ(Open(line).code, 5);
  // Works only if the failed attempts above left no lock on the device.
  EXPECT_EQ(Open().code, 0);
}

TEST_F(PtyPortTest, BaudRatesWithoutATermiosConstantOpen) {
  auto opened = Open({14400, 8, 0, 0});
  EXPECT_EQ(opened.code, 0);
}

TEST_F(PtyPortTest, ThePortIsExclusive) {
  auto first = Open();
  ASSERT_EQ(first.code, 0);
  EXPECT_EQ(Open().code, 1);
  // The name must fit the library's size with its terminator. The refusal shows that the lock is
  // on the device and not on the name COM5.
  if (pty.SlaveName().size() < frame::kPortNameSize) {  // the slave's own path, past the map
    EXPECT_EQ(frame::OpenPort(pty.SlaveName().c_str(), {}, "").code, 1);
  }
  EXPECT_EQ(frame::ClosePort(*first.port), 0);
  EXPECT_EQ(Open().code, 0);
}

TEST_F(PtyPortTest, FlushThrowsAwayPendingInputOnly) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  ASSERT_TRUE(pty.Write(std::string(1500, 'z')));
  std::size_t queued = 0;
  // Also stops when InputQueued fails, so a broken port does not use up the five seconds; the
  // check for 1500 then catches it.
  testing_support::WaitUntil([&] { return !opened.port->InputQueued(queued) || queued >= 1500; },
                             std::chrono::seconds(5));
  ASSERT_EQ(queued, 1500u);
  EXPECT_EQ(frame::FlushInput(*opened.port), 0);
  ASSERT_TRUE(opened.port->InputQueued(queued));
  EXPECT_EQ(queued, 0u);
  uint32_t ms = 0;
  ASSERT_TRUE(opened.port->GetReadTimeout(ms));
  // A flush must leave the read time-out alone, here the 1000 ms the port opened with.
  EXPECT_EQ(ms, 1000u);
  ASSERT_TRUE(pty.Write("new"));
  uint8_t buffer[3];
  EXPECT_EQ(frame::ReadPort(*opened.port, buffer, 3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "new");
}

TEST_F(PtyPortTest, InputReadAheadIsHandedOutInOrderCountedAndFlushed) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  platform::SerialPort& port = *opened.port;
  std::size_t queued = 0;
  // True also when the query fails, so the bytes or the count still have to be checked afterwards.
  const auto arrived = [&](std::size_t n) {
    return testing_support::WaitUntil([&] { return !port.InputQueued(queued) || queued >= n; },
                                      std::chrono::seconds(5));
  };
  const auto read = [&](std::size_t n) {
    std::string out(n, '\0');
    std::size_t received = 0;
    frame::ReadPort(port, reinterpret_cast<uint8_t*>(out.data()), n, &received);
    out.resize(received);
    return out;
  };
  ASSERT_TRUE(pty.Write("ABCDEFGHIJ"));
  ASSERT_TRUE(arrived(10));
  EXPECT_EQ(read(3), "ABC");
  // What the first read took from the terminal beyond its three is still the port's input.
  ASSERT_TRUE(port.InputQueued(queued));
  // 10 written less 3 read. KL brings the count to 9, and the next read has to join the 7 older
  // bytes to the 2 new ones in that order.
  EXPECT_EQ(queued, 7u);
  ASSERT_TRUE(pty.Write("KL"));
  ASSERT_TRUE(arrived(9));
  EXPECT_EQ(read(9), "DEFGHIJKL");

  ASSERT_TRUE(pty.Write("MNOP"));
  ASSERT_TRUE(arrived(4));
  // Leaves NOP pending, part of which the port may already hold itself. The flush must empty that
  // store too, or the next read would give N instead of Q.
  EXPECT_EQ(read(1), "M");
  EXPECT_EQ(frame::FlushInput(port), 0);
  ASSERT_TRUE(port.InputQueued(queued));
  EXPECT_EQ(queued, 0u);
  ASSERT_TRUE(pty.Write("Q"));
  EXPECT_EQ(read(1), "Q");
}

TEST(LineCharacterTime, CountsStartDataParityAndStopBits) {
  struct Case {
    uint32_t baud;
    uint8_t bits, parity, stop;
    int64_t ns;
  };
  // One start bit plus data, parity and stop bits, times 1e9 / baud: 9600 baud with 7 data bits,
  // no parity and one and a half stop bits makes 9.5 bits, or 989583.3 ns, rounded up to 989584. A
  // baud of 0 or 9 data bits gives 0.
  const Case cases[] = {
      {19200, 8, platform::kParityNone, platform::kOneStopBit, 520'834},  // 10 bits, rounded up
      {19200, 7, platform::kParityEven, platform::kOneStopBit, 520'834},
      {9600, 8, platform::kParityOdd, platform::kTwoStopBits, 1'250'000},
      {9600, 7, platform::kParityNone, platform::kOneAndHalfStopBits, 989'584},
      {0, 8, platform::kParityNone, platform::kOneStopBit, 0},
      {9600, 9, platform::kParityNone, platform::kOneStopBit, 0},
  };
  for (const Case& c : cases) {
    platform::LineSettings s;
    s.baud = c.baud;
    s.byteSize = c.bits;
    s.parity = c.parity;
    s.stopBits = c.stop;
    EXPECT_EQ(platform::CharacterTimeNs(s), c.ns) << c.baud << " " << int(c.bits);
  }
}

TEST_F(PtyPortTest, StatusLinesReadAsALoopedBackThreeWireCable) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  auto& port = *opened.port;
  struct Step {
    bool dtr, rts;
  };
  // DTR shows on DSR and carrier, RTS on CTS. The step {true, false} therefore expects DSR and
  // carrier on and CTS off.
  for (Step s : {Step{true, true}, Step{true, false}, Step{false, true}, Step{false, false}}) {
    ASSERT_TRUE(port.SetDtr(s.dtr));
    ASSERT_TRUE(port.SetRts(s.rts));
    platform::ModemStatus status;
    ASSERT_TRUE(port.GetModemStatus(status));
    EXPECT_EQ(status.cts, s.rts);
    EXPECT_EQ(status.dsr, s.dtr);
    EXPECT_EQ(status.carrier, s.dtr);
    EXPECT_FALSE(status.ring);
  }
  // DTR off at open is honoured too.
  frame::ClosePort(port);
  auto off = Open({9600, 8, 0, 0, platform::DtrControl::kOff, platform::RtsControl::kOn});
  ASSERT_EQ(off.code, 0);
  platform::ModemStatus status;
  ASSERT_TRUE(off.port->GetModemStatus(status));
  EXPECT_TRUE(status.cts);
  EXPECT_FALSE(status.carrier);
}

TEST_F(PtyPortTest, AVanishedPeerFailsReadsAndWritesAtOnce) {
  auto opened = Open();
  ASSERT_EQ(opened.code, 0);
  // The library counts time-outs in hundredths of a second, so 6000 is a minute; the call returns
  // the earlier value, 100 for the default second.
  ASSERT_EQ(frame::SetReadTimeout(*opened.port, 6000), 100);
  pty.CloseMaster();
  uint8_t buffer[4];
  // Starts at 9, so the 0 expected below must have been written by the call.
  std::size_t received = 9;
  EXPECT_EQ(frame::ReadPort(*opened.port, buffer, 4, &received), 7);
  EXPECT_EQ(received, 0u);
  const uint8_t byte = 'x';
  EXPECT_EQ(frame::WritePort(*opened.port, &byte, 1), 7);
  EXPECT_EQ(frame::ClosePort(*opened.port), 0);
  // Closing again reports 7, as the port is already closed.
  EXPECT_EQ(frame::ClosePort(*opened.port), 7);
}

}  // namespace
