/*
 * Checks how stored port settings become line parameters: flag bits select the DTR and RTS
 * control, wide code fields are narrowed to bytes, and port names are cut to fit their buffer.
 */
#include "frame/serial_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ey24/driver_profile.h"
#include "ey36/driver_profile.h"

namespace {

using platform::DtrControl;
using platform::RtsControl;

TEST(FlowFlags, SelectDtrAndRtsControl) {
  struct Case {
    uint16_t flags;
    DtrControl dtr;
    RtsControl rts;
  };
  // The two lines are decided independently. For DTR, on beats handshake; for RTS, handshake beats
  // toggle, so 0x3000 gives kHandshake. Bits that select nothing, such as 0x4000, leave both lines
  // off.
  const Case cases[] = {
      {ey36::kDriverProfile.port.flowFlags, DtrControl::kOn, RtsControl::kOn},
      {ey24::kDriverProfile.port.flowFlags, DtrControl::kOn, RtsControl::kOn},
      {0x0100, DtrControl::kOn, RtsControl::kOff},
      {0x0200, DtrControl::kOff, RtsControl::kOn},
      {0x8001, DtrControl::kOn, RtsControl::kOff},  // "on" wins over handshake
      {0x8000, DtrControl::kHandshake, RtsControl::kOff},
      {0x1000, DtrControl::kOff, RtsControl::kHandshake},
      {0x3000, DtrControl::kOff, RtsControl::kHandshake},
      {0x2000, DtrControl::kOff, RtsControl::kToggle},
      {0x4000, DtrControl::kOff, RtsControl::kOff},
      {0x0000, DtrControl::kOff, RtsControl::kOff},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame::DtrControlOf(c.flags), c.dtr) << std::hex << c.flags;
    EXPECT_EQ(frame::RtsControlOf(c.flags), c.rts) << std::hex << c.flags;
  }
}

TEST(ComSettings, OnlyTheLowBytesOfTheLineCodesCount) {
  frame::ComSettings s;
  s.baud = 19200;
  // The high bytes must be dropped: 0x0107 gives 7 data bits, 0x0201 stop code 1 and 0x0303 parity
  // code 3. The baud rate is taken whole.
  s.byteSize = 0x0107;
  s.stopBits = 0x0201;
  s.parity = 0x0303;
  s.flowFlags = ey24::kDriverProfile.port.flowFlags;
  platform::LineSettings line = frame::LineSettingsOf(s);
  EXPECT_EQ(line.baud, 19200u);
  EXPECT_EQ(line.byteSize, 7);
  EXPECT_EQ(line.stopBits, platform::kOneAndHalfStopBits);
  EXPECT_EQ(line.parity, platform::kParityMark);
}

TEST(ComSettings, PortNamesAreCutToElevenCharactersAndTerminated) {
  frame::ComSettings s;
  // Filling the buffer first makes sure that the terminator is written by SetPortName and was not
  // there already.
  std::memset(s.portName, 'x', sizeof s.portName);
  frame::SetPortName(s, "COM3");
  EXPECT_STREQ(s.portName, "COM3");
  EXPECT_EQ(s.portName[11], '\0');
  frame::SetPortName(s, "/dev/ttyUSB0123");
  // "/dev/ttyUSB" is exactly 11 characters, which leaves index 11 for the terminator.
  EXPECT_STREQ(s.portName, "/dev/ttyUSB");
}

}  // namespace
