/*
 * Turns the configuration text into a RoutelSimConfig and collects every problem in errors instead
 * of stopping at the first. LoadRoutelSimConfig reads the file and works out its directory,
 * ParseRoutelSimConfig takes it line by line, and ParseRoutel handles the key and value pairs of a
 * Routel. A setting that fails keeps its default, so the result is meant for use only when errors
 * is empty.
 */
#include "sim/routel/routel_sim_config.h"

#include <fstream>
#include <sstream>
#include <type_traits>

#include "sim/router291/fault_command.h"

namespace sim::routel {
namespace {

using router291::ParseDecimal;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Takes decimal or 0x hexadecimal, so 32512 and 0x7F00 are the same value. False means unreadable
// or out of range.
bool ParseNumber(const std::string& text, long long low, long long high, long long& value) {
  if (text.size() > 2 && (text[1] == 'x' || text[1] == 'X') && text[0] == '0') {
    try {
      std::size_t used = 0;
      value = std::stoll(text, &used, 16);
      // stoll stops at the first character it cannot use; comparing used with the length rejects
      // 0x12G4, where only 4 of 6 characters were read. With no digits or too large a value it
      // throws, which also gives false.
      return used == text.size() && value >= low && value <= high;
    } catch (...) {
      return false;
    }
  }
  return ParseDecimal(text, low, high, value);
}

// One "routel" line after its keyword; the error text, or "" when it reads.
std::string ParseRoutel(const std::vector<std::string>& w, const std::string& baseDir,
                        RoutelEntry& r) {
  long long v = 0;
  if (w.size() < 2 || !ParseDecimal(w[1], 1, 255, v)) return "routel needs a number 1-255";
  r.number = int(v);
  r.memory.identification = "ROUTEL SIM      ";
  // Keys and values come in pairs, in any order. An odd word at the end is reported, as in "phone
  // 5551001 id". When a key is repeated the last value wins, except for stations, whose files add
  // up.
  for (std::size_t i = 2; i < w.size(); i += 2) {
    if (i + 1 >= w.size()) return "'" + w[i] + "' needs a value";
    const std::string& key = w[i];
    const std::string& value = w[i + 1];
    if (key == "phone") {
      r.phone = value;
    } else if (key == "id") {
      if (value.size() > 16) return "id longer than 16 characters";
      r.memory.routelIdentification = value;
    } else if (key == "pc") {
      if (!ParseNumber(value, 0, 65535, v)) return "bad pc number '" + value + "'";
      r.memory.pcNumber = uint16_t(v);
    } else if (key == "answer") {
      if (value == "connect")
        r.answer = Answer::kConnect;
      else if (value == "busy")
        r.answer = Answer::kBusy;
      else if (value == "none")
        r.answer = Answer::kNoAnswer;
      else
        return "answer is connect, busy or none";
    } else if (key == "counter") {
      if (!ParseNumber(value, 0, 65535, v)) return "bad counter '" + value + "'";
      r.memory.stationCounter = uint16_t(v);
    } else if (key == "report") {
      if (!ParseNumber(value, 0, 0xFFFFFFFFLL, v)) return "bad report bits '" + value + "'";
      r.memory.reportBits = uint32_t(v);
    } else if (key == "next-page") {
      if (!ParseNumber(value, 0, 2047, v)) return "bad next page '" + value + "'";
      r.memory.nextPagePtr = uint16_t(v);
    } else if (key == "host-counter") {
      if (!ParseNumber(value, 0, 2047, v)) return "bad host counter '" + value + "'";
      r.memory.hostReadingCounter = uint16_t(v);
    } else if (key == "stations") {
      std::stringstream list(value);
      // Empty names are skipped, so A,,B gives two files. An absolute path is kept, while a
      // relative one is put under baseDir.
      for (std::string file; std::getline(list, file, ',');)
        if (!file.empty())
          r.stationFiles.push_back(baseDir.empty() || file[0] == '/' ? file : baseDir + "/" + file);
    } else {
      return "unknown routel key '" + key + "'";
    }
  }
  if (r.phone.empty()) return "routel " + std::to_string(r.number) + " has no phone";
  return "";
}

}  // namespace

// The pointer leads into routels and is no longer valid once an entry is added. Null means there
// is no such number.
const RoutelEntry* RoutelSimConfig::Find(int number) const {
  for (const auto& r : routels)
    if (r.number == number) return &r;
  return nullptr;
}

RoutelSimConfig ParseRoutelSimConfig(std::string_view text, const std::string& baseDir) {
  RoutelSimConfig config;
  std::istringstream in{std::string(text)};
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank and comment lines count too, so the number in an error matches the one in an editor.
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto hash = line.find('#');
    // A # starts a comment anywhere in the line, so no value can contain one.
    if (hash != std::string::npos) line.erase(hash);
    const auto w = Words(line);
    if (w.empty()) continue;
    auto error = [&](const std::string& why) {
      config.errors.push_back("line " + std::to_string(n) + ": " + why);
    };
    long long v = 0;
    // Expects exactly one value after the key and leaves the field untouched on an error. The auto
    // parameter lets it fill fields of different integer types.
    auto number = [&](long long low, long long high, auto& into) {
      if (w.size() != 2 || !ParseDecimal(w[1], low, high, v))
        error(w[0] + " needs a number " + std::to_string(low) + "-" + std::to_string(high));
      else
        into = static_cast<std::remove_reference_t<decltype(into)>>(v);
    };
    const std::string& key = w[0];
    if (key == "line") {
      std::string rest;
      // Joined again with single spaces, so extra blanks between the settings do not matter.
      for (std::size_t i = 1; i < w.size(); ++i) rest += (i > 1 ? " " : "") + w[i];
      const auto settings = line::ParseLineSettings(rest);
      if (settings)
        config.line = *settings;
      else
        error("bad line settings");
    } else if (key == "connect-ms") {
      number(0, 600000, config.timing.connectMs);
    } else if (key == "busy-ms") {
      number(0, 600000, config.timing.busyMs);
    } else if (key == "no-answer-ms") {
      number(0, 600000, config.timing.noAnswerMs);
    } else if (key == "ring-period-ms") {
      number(1, 600000, config.timing.ringPeriodMs);
    } else if (key == "ring-on-ms") {
      number(1, 600000, config.timing.ringOnMs);
    } else if (key == "max-rings") {
      number(1, 255, config.timing.maxRings);
    } else if (key == "stored-auto-answer") {
      number(0, 255, config.storedAutoAnswer);
    } else if (key == "routel") {
      RoutelEntry r;
      const std::string why = ParseRoutel(w, baseDir, r);
      if (!why.empty())
        error(why);
      else if (config.Find(r.number))
        error("routel " + std::to_string(r.number) + " defined twice");
      else
        config.routels.push_back(std::move(r));
    } else {
      error("unknown key '" + key + "'");
    }
  }
  // Checked after the last line, since the two settings may come in either order. With a longer
  // ring than period, each new ring would push the ring's end further away; RI would stay on, and
  // auto-answer, which waits for that end, would not happen.
  if (config.timing.ringOnMs >= config.timing.ringPeriodMs)
    config.errors.push_back("ring-on-ms must be shorter than ring-period-ms");
  return config;
}

RoutelSimConfig LoadRoutelSimConfig(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    RoutelSimConfig config;
    config.errors.push_back("cannot read " + path);
    return config;
  }
  std::ostringstream text;
  text << file.rdbuf();
  // For conf/a.conf the station files are looked up in conf; a bare a.conf gives "", the current
  // directory.
  const auto slash = path.rfind('/');
  return ParseRoutelSimConfig(text.str(), slash == std::string::npos ? "" : path.substr(0, slash));
}

}  // namespace sim::routel
