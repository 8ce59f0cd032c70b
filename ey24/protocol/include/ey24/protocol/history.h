// History of a substation's measuring points (MFA 4 to 31): the MFA list of the history string
// gate, the requests of one MFA and the walk over their collected answers.
#pragma once

#include <bitset>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ey24 {

inline constexpr int kFirstHistoryMfa = 4;
inline constexpr int kLastHistoryMfa = 31;

// Selected MFAs by number; nullopt when the list is invalid.
std::optional<std::bitset<32>> ParseMfaList(std::string_view text);

// The requests that read one MFA: its first page, the pages after it, then the station line.
std::vector<std::string> HistoryRequests(int station, int mfa);

// True for an answer that belongs to the collected history (its character 6 is "g", ":" or "8").
bool IsHistoryAnswer(std::string_view answer);

struct HistorySample {
  bool valid = false;  // the group's characters were a sample of the band
  int value = 0;       // MFA 4..19 the raw 16-bit value, 20..27 the code, 28..31 the byte
  std::time_t stamp = 0;
};

struct HistoryWalk {
  int intervalMinutes = 1;
  std::time_t newest = 0;
  std::vector<HistorySample> samples;  // newest first
};

// The samples of the collected answers of one MFA; nullopt when the station line is missing.
// now is the current local time: its year and daylight-saving flag date the samples.
std::optional<HistoryWalk> WalkHistory(std::string_view buffer, int mfa, const std::tm& now);

}  // namespace ey24
