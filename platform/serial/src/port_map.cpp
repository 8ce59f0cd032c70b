/*
 * Turns a port name into a target in two stages: the map text is searched first, and a name found
 * on no line falls through to the built-in defaults. ResolvePortName loads the file and hands its
 * text to ResolvePortNameInMap, which gives the right-hand side of the matching line to
 * ParsePortTarget. CheckPortMap splits and compares lines the same way but collects problems, so
 * the two must change together. Nothing is cached: the file is read again on each call that names
 * a directory.
 */
#include "platform/port_map.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

constexpr std::string_view kRfc2217Scheme = "rfc2217://";

// The casts matter because isspace is undefined for negative char values. Trimming also drops the
// '\r' of a CRLF line.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::optional<PortTarget> ParseRfc2217(std::string_view rest) {
  // host:port, the host possibly in brackets for IPv6
  std::string_view host;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    // "[::1]:7004" has its bracket at 4, so the host is the 3 characters from 1, "::1", and the
    // port starts at 6.
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return std::nullopt;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    // The last colon splits, so an unbracketed "::1:7004" still gives host "::1".
    std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // An empty port or an overflow sets ec, and the end check refuses trailing characters as in
  // "7004x".
  if (host.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 ||
      value > 65535)
    return std::nullopt;
  PortTarget target;
  target.kind = PortTarget::Kind::kRfc2217;
  target.host = std::string(host);
  target.tcpPort = static_cast<uint16_t>(value);
  return target;
}

// "COMn" with n from 1 to 256
std::optional<int> ComNumber(std::string_view name) {
  // At least four characters are required, so digits is never empty and front() below is valid.
  if (!StartsWithNoCase(name, "COM") || name.size() < 4) return std::nullopt;
  std::string_view digits = name.substr(3);
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A leading zero is refused, so "COM03" is not taken for COM3.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '0' ||
      value < 1 || value > 256)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<PortTarget> ParsePortTarget(std::string_view text) {
  text = Trim(text);
  if (EqualsNoCase(text, "NUL")) return PortTarget{};
  // Tested before the '/' rule because the scheme itself contains slashes; a malformed network
  // target then fails instead of becoming a device path.
  if (StartsWithNoCase(text, kRfc2217Scheme))
    return ParseRfc2217(text.substr(kRfc2217Scheme.size()));
  if (text.find('/') != std::string_view::npos) {
    PortTarget target;
    target.kind = PortTarget::Kind::kDevice;
    target.path = std::string(text);
    return target;
  }
  return std::nullopt;
}

std::string_view SkipByteOrderMark(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  return text;
}

std::vector<PortMapProblem> CheckPortMap(std::string_view mapText) {
  mapText = SkipByteOrderMark(mapText);
  std::vector<PortMapProblem> problems;
  std::vector<std::pair<std::string, int>> seen;
  std::size_t pos = 0;
  int number = 0;
  while (pos < mapText.size()) {
    std::size_t end = mapText.find('\n', pos);
    if (end == std::string_view::npos) end = mapText.size();
    std::string_view line = mapText.substr(pos, end - pos);
    // Advanced before any continue, so a skipped line cannot stall the loop.
    pos = end + 1;
    ++number;
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    if (Trim(line).empty()) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problems.push_back({number, "expected 'NAME = target'"});
      continue;
    }
    std::string_view name = Trim(line.substr(0, eq));
    std::string_view target = Trim(line.substr(eq + 1));
    if (name.empty()) {
      problems.push_back({number, "no port name before '='"});
      continue;
    }
    auto first = std::find_if(seen.begin(), seen.end(),
                              [&](const auto& s) { return EqualsNoCase(s.first, name); });
    if (first != seen.end()) {
      problems.push_back({number, "port '" + std::string(name) + "' is mapped already on line " +
                                      std::to_string(first->second)});
      continue;
    }
    // Recorded before the target is checked, so a line with a bad target still claims its name,
    // just as it does when resolving.
    seen.emplace_back(std::string(name), number);
    if (!ParsePortTarget(target))
      problems.push_back({number, "target '" + std::string(target) +
                                      "' is not NUL, a path with '/' or rfc2217://host:port"});
  }
  return problems;
}

std::optional<PortTarget> ResolvePortNameInMap(std::string_view name, std::string_view mapText) {
  mapText = SkipByteOrderMark(mapText);
  name = Trim(name);
  if (name.empty()) return std::nullopt;
  // Decided before the map is searched, so a map line for NUL has no effect.
  if (EqualsNoCase(name, "NUL")) return PortTarget{};

  std::size_t pos = 0;
  // An empty text gives one empty line here, which has no '=' and is skipped.
  while (pos <= mapText.size()) {
    std::size_t end = mapText.find('\n', pos);
    if (end == std::string_view::npos) end = mapText.size();
    std::string_view line = mapText.substr(pos, end - pos);
    pos = end + 1;
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!EqualsNoCase(Trim(line.substr(0, eq)), name)) continue;
    // The first line naming the port decides, even when its target is unusable: a typo must not
    // quietly open the default device instead.
    return ParsePortTarget(line.substr(eq + 1));
  }

  if (auto n = ComNumber(name)) {
    PortTarget target;
    target.kind = PortTarget::Kind::kDevice;
    // Device numbers start at 0, so COM3 becomes /dev/ttyS2.
    target.path = "/dev/ttyS" + std::to_string(*n - 1);
    return target;
  }
  return ParsePortTarget(name);
}

std::optional<PortTarget> ResolvePortName(std::string_view name, const std::string& dataDirectory) {
  // Stays empty without a directory or a readable file, which leaves just the defaults.
  std::string text;
  if (!dataDirectory.empty()) {
    std::string path = dataDirectory;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += kPortMapFileName;
    std::ifstream file(path, std::ios::binary);
    if (file) {
      std::ostringstream content;
      content << file.rdbuf();
      text = content.str();
    }
  }
  return ResolvePortNameInMap(name, text);
}

}  // namespace platform
