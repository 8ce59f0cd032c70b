/*
 * Cuts config text into upper-case lines and reads values from a line by a scanf-like pattern.
 * ScanLine walks pattern and line side by side, stops at the first mismatch and returns how many
 * values it stored, so a caller learns of a match by comparing that count with the number it
 * expects.
 */
#include "ey36/config/line_scanner.h"

#include <cctype>
#include <limits>

namespace ey36 {

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
}

// Digits beyond what fits stay at the largest value, so a huge number is out of every range.
bool TakeNumber(std::string_view line, std::size_t& pos, std::size_t width, int64_t& number) {
  SkipBlanks(line, pos);
  // The width counts from the first character after the blanks and includes a sign.
  std::size_t end = width == 0 ? line.size() : std::min(line.size(), pos + width);
  bool negative = false;
  if (pos < end && (line[pos] == '+' || line[pos] == '-')) {
    negative = line[pos] == '-';
    ++pos;
  }
  if (pos >= end || !IsDigit(line[pos])) return false;
  // Once the value reaches this limit, further digits are consumed but not added, so it stays
  // below ten times the limit and cannot overflow 64 bits.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max() * int64_t{4};
  int64_t value = 0;
  while (pos < end && IsDigit(line[pos])) {
    if (value < kLimit) value = value * 10 + (line[pos] - '0');
    ++pos;
  }
  number = negative ? -value : value;
  return true;
}

}  // namespace

int ScanLine(std::string_view line, std::string_view pattern, std::vector<ScannedValue>& values) {
  values.clear();
  std::size_t pos = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    // A blank in the pattern stands for any run of blanks, even none, so KEY=5 fits KEY = %u.
    if (IsBlank(c)) {
      SkipBlanks(line, pos);
      continue;
    }
    if (c != '%') {
      if (pos >= line.size() || line[pos] != c) break;
      ++pos;
      continue;
    }
    std::size_t width = 0;
    while (p + 1 < pattern.size() && IsDigit(pattern[p + 1]))
      width = width * 10 + (pattern[++p] - '0');
    if (p + 1 >= pattern.size()) break;
    const char conversion = pattern[++p];
    ScannedValue value;
    if (conversion == 'u' || conversion == 'd') {
      if (!TakeNumber(line, pos, width, value.number)) break;
    } else if (conversion == 's') {
      SkipBlanks(line, pos);
      const std::size_t start = pos;
      while (pos < line.size() && !IsBlank(line[pos])) ++pos;
      if (pos == start) break;
      value.text = std::string(line.substr(start, pos - start));
    } else if (conversion == 'c') {
      // Unlike the other conversions this one skips no blanks; the pattern has to do that.
      if (pos >= line.size()) break;
      value.text = std::string(1, line[pos++]);
    } else {
      break;
    }
    values.push_back(std::move(value));
  }
  return static_cast<int>(values.size());
}

std::string_view TrimEnd(std::string_view line) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

std::vector<std::string> ConfigFileLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line(content.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    lines.push_back(std::move(line));
    // A newline at the very end adds no empty line, while empty lines in between are kept, so line
    // numbers can be counted from the result.
    start = end + 1;
  }
  return lines;
}

bool IsSkippedConfigLine(std::string_view line) {
  // Only a // in the first column marks a comment.
  return TrimEnd(line).empty() || line.starts_with("//");
}

}  // namespace ey36
