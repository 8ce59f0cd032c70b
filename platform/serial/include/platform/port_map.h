// Where a host port name leads. The host passes short names such as "COM3"; the file "ports.map" in
// the host's data directory maps them to devices or network ports:
//
//   # name = target
//   COM3 = /dev/ttyUSB0
//   COM4 = rfc2217://127.0.0.1:7004
//
// Names compare without regard to case, as COM names do. "NUL" is always the null device. A name
// that is not mapped falls back to a default: "COMn" (n from 1) is /dev/ttyS(n-1), a name with a
// '/' is that path, and a name of the form "rfc2217://host:port" is that network port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kPortMapFileName = "ports.map";

struct PortTarget {
  enum class Kind { kNull, kDevice, kRfc2217 };
  Kind kind = Kind::kNull;
  std::string path;  // kDevice
  std::string host;  // kRfc2217
  uint16_t tcpPort = 0;

  bool operator==(const PortTarget&) const = default;
};

// Reads one target: "NUL", an absolute or relative path with a '/', or "rfc2217://host:port".
std::optional<PortTarget> ParsePortTarget(std::string_view text);

// Resolves a name against the text of a port map; nullopt when it leads nowhere.
std::optional<PortTarget> ResolvePortNameInMap(std::string_view name, std::string_view mapText);

struct PortMapProblem {
  int line = 0;
  std::string text;
};

// Every line of a port map that maps nothing usable: no '=', no name, a target that is not "NUL",
// a path or "rfc2217://host:port", or a name mapped a second time (the first line decides).
std::vector<PortMapProblem> CheckPortMap(std::string_view mapText);

// A byte-order mark that an editor put before the first line is not part of it.
std::string_view SkipByteOrderMark(std::string_view text);

// Resolves a name through "ports.map" in the given directory (a missing file maps nothing).
std::optional<PortTarget> ResolvePortName(std::string_view name, const std::string& dataDirectory);

}  // namespace platform
