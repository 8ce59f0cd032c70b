/*
 * Checks the line settings of the simulated serial line: parsing and printing them, the time that
 * characters take on the wire, and taking them over from an RFC 2217 client or a terminal. Both
 * conversions start from fallback settings, which fill in whatever the source does not state. The
 * timing cases also print the parsed settings again, so parser and printer are held to the same
 * spelling.
 */
#include "sim/line/line_settings.h"

#include <gtest/gtest.h>
#include <termios.h>

#include "sim/rfc2217_server.h"

namespace sim::line {
namespace {

// Frames are counted in half bits so that one and a half stop bits stay a whole number: 5N1.5 is 1
// + 5 + 1.5 = 7.5 bits, or 15 halves.
struct TimeCase {
  const char* settings;
  int64_t bytes;
  int halfBits;
  int64_t ns;  // worked out by hand: bytes * bits / baud, rounded up to the nanosecond
};

TEST(LineSettingsTest, CharacterFramesTakeTheirTimeAtTheBaudRate) {
  const TimeCase cases[] = {
      // 106 * 10 / 19200 s = 55.208333 ms: a read command
      {"19200 8N1", 106, 20, 55'208'334},
      // 7 data bits and parity are ten bits too
      {"19200 7E1", 106, 20, 55'208'334},
      // 9-byte page read, 51-byte page answer, 11-byte acknowledgement
      {"19200 8N1", 9, 20, 4'687'500},
      {"19200 8N1", 51, 20, 26'562'500},
      {"19200 8N1", 11, 20, 5'729'167},
      // 8E1: eleven bits, 1 / 9600 * 11 * 10
      {"9600 8E1", 10, 22, 11'458'334},
      // two stop bits and one and a half
      {"300 8N2", 1, 22, 36'666'667},
      {"1200 5N1.5", 2, 15, 12'500'000},
      {"2400 7O2", 3, 22, 13'750'000},
      {"19200 8N1", 0, 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const auto s = ParseLineSettings(c.settings);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(CharacterHalfBits(*s), c.halfBits);
    EXPECT_EQ(TransmitNs(*s, c.bytes), c.ns);
    EXPECT_EQ(ToString(*s), c.settings);
  }
}

TEST(LineSettingsTest, ParsesBothSpellingsAndRefusesTheRest) {
  const auto comma = ParseLineSettings("9600,7,E,1");
  ASSERT_TRUE(comma.has_value());
  EXPECT_EQ(*comma, (LineSettings{9600, 7, Parity::kEven, StopBits::kOne}));
  // Refused are incomplete settings, sizes, parities and stop bits outside the known ones, a zero
  // or excessive rate, and mixtures of the two spellings.
  for (const char* bad : {"", "19200", "19200 8N", "19200 9N1", "19200 8X1", "19200 8N3",
                          "0 8N1", "19200,8N1", "19200 8,N,1", "x 8N1", "99999999 8N1"}) {
    EXPECT_FALSE(ParseLineSettings(bad).has_value()) << bad;
  }
}

TEST(LineSettingsTest, TakesWhatAnRfc2217ClientSetAndKeepsTheRest) {
  const LineSettings fallback{19200, 8, Parity::kNone, StopBits::kOne};
  struct Case {
    Rfc2217LineSettings requested;
    LineSettings expected;
  };
  // The fields are baud, data size, parity and stop bits in the codes of RFC 2217, where 0 means
  // that the client set nothing. Parity 1 to 5 is none, odd, even, mark, space; stop code 2 is two
  // bits and 3 is one and a half.
  const Case cases[] = {
      {{}, fallback},
      {{9600, 0, 0, 0}, {9600, 8, Parity::kNone, StopBits::kOne}},
      {{0, 7, 3, 1}, {19200, 7, Parity::kEven, StopBits::kOne}},
      {{1200, 8, 2, 2}, {1200, 8, Parity::kOdd, StopBits::kTwo}},
      {{0, 5, 4, 3}, {19200, 5, Parity::kMark, StopBits::kOneAndHalf}},
      {{0, 0, 5, 0}, {19200, 8, Parity::kSpace, StopBits::kOne}},
      // out of range codes change nothing
      {{0, 9, 6, 4}, fallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromRfc2217(c.requested, fallback), c.expected) << ToString(c.expected);
  }
}

TEST(LineSettingsTest, ReadsATerminalsSettings) {
  const LineSettings fallback{19200, 8, Parity::kNone, StopBits::kOne};
  termios tio{};
  cfmakeraw(&tio);
  cfsetospeed(&tio, B9600);
  // The character size is a multi-bit field, so it is cleared first; CS7 ORed onto the CS8 of
  // cfmakeraw would still read as CS8.
  tio.c_cflag = (tio.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB;
  EXPECT_EQ(FromTermios(tio, fallback), (LineSettings{9600, 7, Parity::kEven, StopBits::kTwo}));
  // CMSPAR turns odd parity into mark and even parity into space.
  tio.c_cflag |= PARODD | CMSPAR;
  EXPECT_EQ(FromTermios(tio, fallback).parity, Parity::kMark);
  tio.c_cflag &= ~tcflag_t(PARODD);
  EXPECT_EQ(FromTermios(tio, fallback).parity, Parity::kSpace);
  tio.c_cflag |= PARODD;
  tio.c_cflag &= ~tcflag_t(CMSPAR);
  EXPECT_EQ(FromTermios(tio, fallback).parity, Parity::kOdd);
  // B0 means hang up and is no usable rate, so the fallback's rate is taken.
  cfsetospeed(&tio, B0);
  EXPECT_EQ(FromTermios(tio, fallback).baud, 19200u);
}

}  // namespace
}  // namespace sim::line
