/*
 * Builds one checked configuration from the definitions, gates and port map files in the current
 * directory, then answers questions about its slots and ports. LoadConfiguration collects problems
 * as it goes rather than stopping at the first bad line, and sorts them by how serious they are.
 * Slots and library paths share an index, which DriverConfigKey relies on. Port names are resolved
 * from the stored map text at each use, so the load check, the key, the messages and the probe all
 * work from the same target.
 */
#include "host_configuration.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/port_map.h"
#include "platform/serial_open.h"

namespace qibhost_program {

namespace {

using qibcore::kDefinitionsFileName;
using qibcore::kGatesFileName;

// Leaves text untouched when the file cannot be opened, so a caller that carries on has to clear
// it. An empty file counts as read and gives an empty text.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

std::string At(const char* file, int line) { return std::string(file) + ":" + std::to_string(line); }

std::optional<platform::PortTarget> TargetOf(const qibcore::DriverSlot& slot,
                                             const std::string& portMapText) {
  return platform::ResolvePortNameInMap(slot.port, portMapText);
}

std::string TargetText(const platform::PortTarget& t) {
  switch (t.kind) {
    case platform::PortTarget::Kind::kNull:
      return "NUL";
    case platform::PortTarget::Kind::kDevice:
      return t.path;
    case platform::PortTarget::Kind::kRfc2217:
      return "rfc2217://" + t.host + ":" + std::to_string(t.tcpPort);
  }
  return "?";
}

}  // namespace

// Expects a fresh config: library paths are appended, so leftovers from an earlier load would
// shift them against the slots. Only unreadable definitions end the load early, since everything
// after depends on the slots.
bool LoadConfiguration(const SearchPlaces& places, HostConfiguration& config,
                       ConfigProblems& problems) {
  auto& errors = problems.errors;
  std::string text;
  if (!ReadWholeFile(kDefinitionsFileName, text)) {
    errors.push_back(std::string(kDefinitionsFileName) + ": cannot be read: " +
                     std::strerror(errno));
    return false;
  }
  auto defs = qibcore::ParseDefinitions(text, kDefinitionsFileName);
  for (const auto& e : defs.errors) errors.push_back(e.Format());
  // Sorting has to come before the library lookup, because the loop below appends one path per
  // slot in this order.
  std::sort(defs.slots.begin(), defs.slots.end(),
            [](const auto& a, const auto& b) { return a.slot < b.slot; });
  if (defs.errors.empty() && defs.slots.empty())
    errors.push_back(std::string(kDefinitionsFileName) + ": no driver is defined");

  // A port map that cannot be read counts as an empty one, without error or warning; ports then
  // have to resolve without its help.
  if (!ReadWholeFile(platform::kPortMapFileName, config.portMapText)) config.portMapText.clear();
  for (const auto& p : platform::CheckPortMap(config.portMapText))
    errors.push_back(std::string(platform::kPortMapFileName) + ":" + std::to_string(p.line) +
                     ": " + p.text);

  for (const auto& slot : defs.slots) {
    auto path = FindLibrary(slot.library, places);
    if (!path) {
 problems.unavailable.push_back(At(kDefinitionsFileName, slot.line) + ": driver library '" + slot.library +
                       "' not found (" +
                       (slot.library.find('/') != std::string::npos
                            ? std::string("no such file")
                            : "looked for " + LibraryFileName(slot.library)) +
                       ")");
      // The empty path holds this slot's place; without it every later slot would be paired with
      // its neighbour's library.
      config.libraryPaths.emplace_back();
    } else {
      config.libraryPaths.push_back(*path);
    }
    // A slot with usePort 0 may name a port that resolves to nothing.
    if (slot.usePort != 0 && !TargetOf(slot, config.portMapText))
      errors.push_back(At(kDefinitionsFileName, slot.line) + ": port '" + slot.port +
                       "' leads nowhere (not in ports.map, not COMn, NUL or a path)");
  }
  config.slots = defs.slots;

  std::string gatesText;
  if (ReadWholeFile(kGatesFileName, gatesText)) {
    auto gates = qibcore::ParseGates(gatesText, kGatesFileName);
    for (const auto& e : gates.errors) errors.push_back(e.Format());
    for (const auto& gate : gates.gates) {
      const bool defined = std::any_of(defs.slots.begin(), defs.slots.end(),
                                       [&](const auto& s) { return s.slot == gate.driverNumber; });
      if (!defined)
        errors.push_back(At(kGatesFileName, gate.line) + ": driver " +
                         std::to_string(gate.driverNumber) + " is not defined in " +
                         kDefinitionsFileName);
    }
    config.gates = std::move(gates.gates);
  } else {
    // Going without a gates file is only a warning, and warnings do not make the load fail.
    problems.warnings.push_back(std::string(kGatesFileName) + ": " + std::strerror(errno) +
                                ": no gates are defined");
  }
  return errors.empty() && problems.unavailable.empty();
}

std::string DriverConfigKey(const HostConfiguration& config, size_t i) {
  const auto& s = config.slots[i];
  std::ostringstream key;
  // Line numbers stay out of the key, so moving a definition within the file does not change it.
  key << s.slot << '\n' << s.title << '\n' << s.library << '\n' << config.libraryPaths[i] << '\n'
      << s.port << '\n' << s.baud << ' ' << s.byteSize << ' ' << s.stopBits << ' ' << s.parity
      << ' ' << s.timeout << ' ' << s.usePort << '\n';
  // The resolved target is added beside the port name: if the map moves COM1 from /dev/ttyUSB0 to
  // /dev/ttyUSB1, the key changes although the slot reads the same, while edits to other map
  // entries leave it alone.
  if (auto t = TargetOf(s, config.portMapText)) key << TargetText(*t) << '\n';
  // Gates are written in their stored order, so swapping two gates of one driver changes its key;
  // gates of other drivers have no effect.
  for (const auto& g : config.gates) {
    if (g.driverNumber != s.slot) continue;
    key << g.address << ' ' << g.gateType << ' ' << g.scale.rawLow << ':' << g.scale.rawHigh << ':'
        << g.scale.engLow << ':' << g.scale.engHigh << ' ' << g.scanPeriodMs << ' '
        << g.blockLength << ' ' << g.name << '\n';
  }
  return key.str();
}

std::string DescribePort(const qibcore::DriverSlot& slot, const std::string& portMapText) {
  auto t = TargetOf(slot, portMapText);
  if (!t) return slot.port + " (leads nowhere)";
  const std::string target = TargetText(*t);
  return target == slot.port ? slot.port : slot.port + " (" + target + ")";
}

std::string ProbePort(const qibcore::DriverSlot& slot, const std::string& portMapText) {
  auto t = TargetOf(slot, portMapText);
  if (!t) return "leads nowhere";
  platform::LineSettings settings;
  settings.baud = slot.baud;
  settings.byteSize = static_cast<uint8_t>(slot.byteSize);
  settings.stopBits = static_cast<uint8_t>(slot.stopBits);
  settings.parity = static_cast<uint8_t>(slot.parity);
  // This really opens the device, and closes it again before returning so that the probe does not
  // keep the port occupied.
  auto opened = platform::OpenSerialPort(*t, settings);
  if (opened.port) {
    opened.port->Close();
    return {};
  }
  // System errors come first as they say the most; the open step's own error code decides only
  // when no system error was recorded.
  if (opened.sysError == EBUSY) return "held by another process";
  if (opened.sysError != 0) return std::strerror(opened.sysError);
  return opened.error == platform::OpenError::kCannotOpen ? "cannot be opened"
                                                          : "line settings refused";
}

}  // namespace qibhost_program
