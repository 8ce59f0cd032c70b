/*
 * Checks how a port name becomes a target: a device path, a network port, the null device or
 * nothing. The first test runs a table of names against a map given as text and against the
 * built-in defaults. The second goes through a ports.map file in a directory, and shows that the
 * defaults apply when the file is missing.
 */
#include "platform/port_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

using platform::PortTarget;

// Builds a complete expected target; the fields not set here keep their defaults and take part in
// the comparison.
PortTarget Device(const char* path) {
  PortTarget t;
  t.kind = PortTarget::Kind::kDevice;
  t.path = path;
  return t;
}

PortTarget Network(const char* host, uint16_t port) {
  PortTarget t;
  t.kind = PortTarget::Kind::kRfc2217;
  t.host = host;
  t.tcpPort = port;
  return t;
}

// An expected nullopt means the name leads nowhere. That differs from PortTarget{}, which stands
// for the null device.
struct ResolveCase {
  const char* what;
  const char* map;
  const char* name;
  std::optional<PortTarget> expected;
};

// One text holds the awkward forms together: both line endings, leading blanks, a trailing
// comment, a repeated name, a line without "=" and a last line without a newline.
constexpr const char* kMap =
    "# ports of the test rig\r\n"
    "COM3 = /dev/ttyUSB0\r\n"
    "  com4=rfc2217://127.0.0.1:7004   # the Numotel simulator\n"
    "COM5 = rfc2217://[::1]:7005\n"
    "COM6 = NUL\n"
    "COM7 = ttyUSB1\n"
    "COM8 = rfc2217://host:0\n"
    "COM3 = /dev/ttyUSB9\n"
    "NUL = /dev/ttyS4\n"
    "line without equals sign\n"
    "COM10 = /dev/serial/by-id/usb-adapter";

TEST(PortMap, ResolvesNamesThroughTheMapAndTheDefaults) {
  // Unmapped names count from one and devices from zero, so COM12 becomes /dev/ttyS11 and COM0 has
  // no device. A name that is mapped to something unusable, such as COM7, gives nothing rather
  // than its default /dev/ttyS6.
  const ResolveCase cases[] = {
      {"mapped device, first line wins", kMap, "COM3", Device("/dev/ttyUSB0")},
      {"names ignore case, blanks and comments", kMap, "COM4", Network("127.0.0.1", 7004)},
      {"lower-case host name", kMap, "com3", Device("/dev/ttyUSB0")},
      {"bracketed IPv6 host", kMap, "COM5", Network("::1", 7005)},
      {"mapped to the null device", kMap, "COM6", PortTarget{}},
      {"NUL is never mapped", kMap, "NUL", PortTarget{}},
      {"a bare word is no target and does not fall back", kMap, "COM7", std::nullopt},
      {"port 0 is no target", kMap, "COM8", std::nullopt},
      {"long path", kMap, "COM10", Device("/dev/serial/by-id/usb-adapter")},
      {"unmapped COM1 is the first UART", kMap, "COM1", Device("/dev/ttyS0")},
      {"unmapped COM12", "", "COM12", Device("/dev/ttyS11")},
      {"COM0 does not exist", "", "COM0", std::nullopt},
      {"COM with leading zero", "", "COM01", std::nullopt},
      {"COM alone", "", "COM", std::nullopt},
      {"unknown word", "", "LPT1", std::nullopt},
      {"empty name", "", "", std::nullopt},
      {"a path opens that path", "", "/dev/pts/7", Device("/dev/pts/7")},
      {"a network port by name", "", "rfc2217://h:9", Network("h", 9)},
      {"port above 65535", "", "rfc2217://h:65536", std::nullopt},
      {"no port", "", "rfc2217://h", std::nullopt},
      {"no host", "", "rfc2217://:80", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = platform::ResolvePortNameInMap(c.name, c.map);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(PortMap, ReadsPortsMapFromTheDataDirectory) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/serial_map_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  { std::ofstream(dir + "/ports.map") << "COM2 = /dev/ttyACM0\n"; }
  EXPECT_EQ(platform::ResolvePortName("COM2", dir), Device("/dev/ttyACM0"));
  // The directory may be given with or without a slash at its end.
  EXPECT_EQ(platform::ResolvePortName("COM2", dir + "/"), Device("/dev/ttyACM0"));
  // With the directory gone the same call must give the default, so an earlier result may not be
  // remembered.
  std::filesystem::remove_all(dir);
  // Without the file only the defaults remain.
  EXPECT_EQ(platform::ResolvePortName("COM2", dir), Device("/dev/ttyS1"));
  EXPECT_EQ(platform::ResolvePortName("COM2", ""), Device("/dev/ttyS1"));
}

}  // namespace
