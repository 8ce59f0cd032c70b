// Matching of configuration lines against key patterns in the scanf manner: a blank in the
// pattern takes any run of blanks (also none), other characters must match, and %u, %d, %s and
// %c take a value. Numbers saturate instead of overflowing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ey36 {

struct ScannedValue {
  int64_t number = 0;
  std::string text;  // %s: one word; %c: one character
};

// Scans line with pattern; returns how many values were taken before the first mismatch, as
// sscanf would (a field width, as in %03d, limits the digits taken).
int ScanLine(std::string_view line, std::string_view pattern, std::vector<ScannedValue>& values);

// The lines of a configuration file as its readers examine them: upper case, without line ends.
std::vector<std::string> ConfigFileLines(std::string_view content);

// Blank lines and "//" comments say nothing.
bool IsSkippedConfigLine(std::string_view line);

std::string_view TrimEnd(std::string_view line);

}  // namespace ey36
