/*
 * Parses two line-based text formats, driver slots and gates, into structs plus a list of errors.
 * ParseDefinitions and ParseGates each hand ForEachLine a callback; it cuts the text into lines
 * and fields, and the callback checks the fields and turns away duplicates. An empty string from a
 * callback means success, while other text becomes a ConfigError with file and line number.
 * Parsing goes on after an error, so good lines are kept and a bad line yields one error, for its
 * first problem.
 */
#include "host_config.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

namespace qibcore {

namespace {

// The whole field must be a number that fits T: "12x", "+5" and an empty field are refused, and so
// is 70000 for uint16_t.
template <typename T>
std::optional<T> ParseInteger(const std::string& field) {
  T value{};
  const char* end = field.data() + field.size();
  auto [ptr, ec] = std::from_chars(field.data(), end, value);
  if (ec != std::errc() || ptr != end || field.empty()) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(const std::string& field) {
  if (field.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(field.c_str(), &end);
  // The end check refuses trailing text as in "1.5V"; isfinite refuses "inf", "nan" and overflow
  // such as "1e999".
  if (end != field.c_str() + field.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Calls lineFn(fields, lineNumber) for every line that is not blank or a comment.
template <typename LineFn>
void ForEachLine(std::string_view text, std::string_view fileName, std::vector<ConfigError>& errors,
                 LineFn lineFn) {
  // an editor's byte-order mark is not part of the first line
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNumber = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a break this lies past the end of the text, which stops the loop.
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    // Skipped lines are already counted, so reported numbers match the file. A # later in a line
    // is ordinary content.
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::vector<std::string> fields;
    std::string error;
    if (!SplitFields(line, fields, error)) {
      errors.push_back({std::string(fileName), lineNumber, error});
      continue;
    }
    std::string problem = lineFn(fields, lineNumber);
    if (!problem.empty()) errors.push_back({std::string(fileName), lineNumber, problem});
  }
}

// Fields are stored as they pass, so after a problem out is half filled and must be dropped, as
// ParseDefinitions does.
std::string ParseSlotLine(const std::vector<std::string>& f, int line, DriverSlot& out) {
  if (f.size() != 10)
    return "expected 10 fields (slot title library port baud bytesize stopbits parity "
           "timeout useport), found " +
           std::to_string(f.size());
  auto slot = ParseInteger<uint32_t>(f[0]);
  if (!slot || *slot < 1 || *slot > kSlotCount) return "slot '" + f[0] + "' is not 1 to 32";
  out.slot = *slot;
  if (f[1].empty() || f[1].size() > kTitleMax)
    return "title '" + f[1] + "' must have 1 to 15 characters";
  out.title = f[1];
  if (f[2].empty() || f[2].size() > kLibraryNameMax)
    return "library name must have 1 to 139 characters";
  out.library = f[2];
  if (f[3].empty() || f[3].size() > kPortNameMax)
    return "port name '" + f[3] + "' must have 1 to 11 characters";
  out.port = f[3];
  // The 16-bit type sets the upper limit: 115200 already fails in ParseInteger.
  auto baud = ParseInteger<uint16_t>(f[4]);
  if (!baud || *baud == 0) return "baud '" + f[4] + "' is not 1 to 65535";
  out.baud = *baud;
  auto bits = ParseInteger<uint16_t>(f[5]);
  if (!bits || *bits < 5 || *bits > 8) return "byte size '" + f[5] + "' is not 5 to 8";
  out.byteSize = *bits;
  auto stop = ParseInteger<uint16_t>(f[6]);
  if (!stop || *stop > 2) return "stop-bit code '" + f[6] + "' is not 0, 1 or 2";
  out.stopBits = *stop;
  auto parity = ParseInteger<uint16_t>(f[7]);
  if (!parity || *parity > 4) return "parity code '" + f[7] + "' is not 0 to 4";
  out.parity = *parity;
  auto timeout = ParseInteger<int32_t>(f[8]);
  if (!timeout || *timeout < 0) return "time-out '" + f[8] + "' is not a number of 1/100 s";
  out.timeout = *timeout;
  auto use = ParseInteger<uint32_t>(f[9]);
  if (!use || *use > 1) return "port in use '" + f[9] + "' is not 0 or 1";
  out.usePort = *use;
  out.line = line;
  return {};
}

// A dash leaves the default scale. Otherwise four numbers are read from left to right, as in
// "0:4095:0:100".
std::string ParseScale(const std::string& field, qibhost::Scale& scale) {
  scale = {};
  if (field == "-") return {};
  double v[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t colon = field.find(':', pos);
    // The first three numbers need a colon after them and the fourth must have none: "1:2:3" stops
    // at i = 2, "1:2:3:4:5" at i = 3.
    if ((i < 3) != (colon != std::string::npos)) break;
    auto d = ParseDouble(field.substr(pos, i < 3 ? colon - pos : std::string::npos));
    if (!d) break;
    v[i] = *d;
    if (i == 3) {
      scale = {v[0], v[1], v[2], v[3]};
      // Only equal ends are refused; a falling range such as 100 to 0 passes. On refusal scale
      // already holds the bad values.
      if (scale.rawLow == scale.rawHigh || scale.engLow == scale.engHigh)
        return "scale '" + field + "' needs two different raw and two different values";
      return {};
    }
    pos = colon + 1;
  }
  return "scale '" + field + "' is not '-' or rawLow:rawHigh:engLow:engHigh";
}

std::string ParseGateLine(const std::vector<std::string>& f, int line, GateLine& out) {
  if (f.size() != 6 && f.size() != 7)
    return "expected 6 or 7 fields (driver address type scale scan block [name]), found " +
           std::to_string(f.size());
  auto driver = ParseInteger<uint32_t>(f[0]);
  if (!driver || *driver < 1 || *driver > kSlotCount)
    return "driver number '" + f[0] + "' is not 1 to 32";
  out.driverNumber = *driver;
  if (f[1].empty() || f[1].size() >= QIB_ADDRESS_SIZE)
    return "address must have 1 to " + std::to_string(QIB_ADDRESS_SIZE - 1) + " characters";
  out.address = f[1];
  auto type = ParseInteger<uint32_t>(f[2]);
  if (!type || *type > 7) return "gate type '" + f[2] + "' is not 0 to 7";
  out.gateType = *type;
  if (std::string problem = ParseScale(f[3], out.scale); !problem.empty()) return problem;
  auto scan = ParseInteger<uint32_t>(f[4]);
  // Zero passes this check; a negative number does not, since the type is unsigned.
  if (!scan) return "scan period '" + f[4] + "' is not a number of milliseconds";
  out.scanPeriodMs = *scan;
  auto block = ParseInteger<uint32_t>(f[5]);
  if (!block || *block < 1 || *block > 1024) return "block length '" + f[5] + "' is not 1 to 1024";
  out.blockLength = *block;
  // Without a seventh field the address serves as the name and must then meet the name's length
  // limit too.
  out.name = f.size() == 7 ? f[6] : f[1];
  if (out.name.empty() || out.name.size() >= QIB_NAME_SIZE)
    return "name must have 1 to " + std::to_string(QIB_NAME_SIZE - 1) + " characters";
  out.line = line;
  return {};
}

}  // namespace

std::string ConfigError::Format() const { return file + ":" + std::to_string(line) + ": " + text; }

// Fields are parted by runs of blanks or tabs. Quotes allow blanks inside a field and make an
// empty one possible, but there is no way to write a quote within them. A quote in the middle of
// an unquoted word is plain text. On failure, fields keeps what was found so far.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& error) {
  fields.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        error = "quote not closed";
        return false;
      }
      fields.emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      // Without this check, a word stuck to a closing quote would become a field of its own and
      // shift those after it.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        error = "blank expected after a closing quote";
        return false;
      }
      continue;
    }
    const size_t end = line.find_first_of(" \t", i);
    fields.emplace_back(line.substr(i, end == std::string_view::npos ? end : end - i));
    i = end == std::string_view::npos ? line.size() : end;
  }
  return true;
}

DefinitionsParse ParseDefinitions(std::string_view text, std::string_view fileName) {
  DefinitionsParse result;
  std::set<uint32_t> seen;
  ForEachLine(text, fileName, result.errors,
              [&](const std::vector<std::string>& fields, int line) -> std::string {
                DriverSlot slot;
                std::string problem = ParseSlotLine(fields, line, slot);
                if (!problem.empty()) return problem;
                // Entered only once the line has parsed, so a faulty line does not claim its slot.
                // Of two good lines for one slot, the first stays.
                if (!seen.insert(slot.slot).second)
                  return "slot " + std::to_string(slot.slot) + " is defined twice";
                result.slots.push_back(std::move(slot));
                return {};
              });
  return result;
}

GatesParse ParseGates(std::string_view text, std::string_view fileName) {
  GatesParse result;
  std::set<std::pair<uint32_t, std::string>> seen;
  ForEachLine(text, fileName, result.errors,
              [&](const std::vector<std::string>& fields, int line) -> std::string {
                GateLine gate;
                std::string problem = ParseGateLine(fields, line, gate);
                if (!problem.empty()) return problem;
                // The key is the pair, so two drivers may use the same address. Addresses compare
                // byte by byte, which makes spellings in different case distinct.
                if (!seen.insert({gate.driverNumber, gate.address}).second)
                  return "address '" + gate.address + "' of driver " +
                         std::to_string(gate.driverNumber) + " is defined twice";
                result.gates.push_back(std::move(gate));
                return {};
              });
  return result;
}

}  // namespace qibcore
