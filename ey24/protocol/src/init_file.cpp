#include "ey24/protocol/init_file.h"

#include <cstdlib>
#include <string>

#include "ey24/message_ids.h"

namespace ey24 {

namespace {

constexpr int kClass = frame::kClassInfo;

// Every character with a code above 96 loses 32, up to the line feed.
std::string UpperCased(std::string_view line) {
  std::string out(line);
  for (char& c : out) {
    const auto code = static_cast<unsigned char>(c);
    // Values are raised along with the keys, so "y" is accepted as "Y". The shift also hits the
    // signs after "z", turning "{" into "[", while bytes from 128 up stay as they are.
    if (code > 96 && code < 128) c = static_cast<char>(code - 32);
  }
  return out;
}

// ValueOf tells the cases apart, but Key passes over kNoEquals as silently as kNotThisKey.
enum class Verdict { kNotThisKey, kNoBrackets, kNoEquals, kValue };

// The key must start at position 1, after the opening character: "<REFRESH = Y >" gives "Y". Only
// the beginning is compared, so a key that starts with the name of another one would match both.
Verdict ValueOf(const std::string& line, std::string_view key, std::string& value) {
  if (line.size() < 1 + key.size() || line.compare(1, key.size(), key) != 0)
    return Verdict::kNotThisKey;
  const std::size_t open = line.find('<');
  const std::size_t close = line.find('>');
  // Tested before the equals sign, so a line that lacks both is reported for its brackets.
  if (open == std::string::npos || close == std::string::npos) return Verdict::kNoBrackets;
  const std::size_t equals = line.find('=', 1 + key.size());
  if (equals == std::string::npos) return Verdict::kNoEquals;
  std::size_t begin = line.find_first_not_of(' ', equals + 1);
  // With nothing but blanks after the equals sign the value is empty, and the apply step decides
  // what that means.
  if (begin == std::string::npos) begin = line.size();
  std::size_t end = line.find('>', begin);
  if (end == std::string::npos) end = line.size();
  value = line.substr(begin, end - begin);
  // Blanks before the ">" are the writer's layout, not part of the value.
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return Verdict::kValue;
}

struct Ids {
  int failed;      // a value that does not fit
  int noBrackets;  // a line without "<" or ">"
};

class Reader {
 public:
  Reader(frame::Reporter& reporter, int nn, InitFileUse use)
      : reporter_(reporter), nn_(nn), start_(use == InitFileUse::kColdStart) {}

  void Line(const std::string& line, int number) {
    number_ = number;
    std::string value;
    if (start_) {
      Key(
          line, "TIMERINGOFF", done_[0], value,
          [&] {
            const int v = std::atoi(value.c_str());
            if (v < 1 || v > 60) return Report(msg::kColdStartFailedOnLoadingTimeRingOffParameter);
            settings_.timeRingOff = v;
            reporter_.Report(msg::kColdStartTimeRingOffParameterFromInitFile, kClass, nn_, v);
          },
          msg::kColdStartFailedOnLoadingTimeRingOffParameter2);
      Key(
          line, "INITSPRES", done_[1], value,
          [&] {
            YesNo(value, settings_.initSpRes, msg::kColdStartInitSpResParameterFromInitFileYes,
                  msg::kColdStartInitSpResParameterFromInitFileNo,
                  msg::kColdStartFailedOnLoadingInitSpResParameter);
          },
          msg::kColdStartFailedOnLoadingInitSpResParameter2);
      Key(
          line, "REFRESH", done_[2], value,
          [&] {
            YesNo(value, settings_.refresh, msg::kColdStartRefreshParameterFromInitFileYes,
                  msg::kColdStartRefreshParameterFromInitFileNo,
                  msg::kColdStartFailedOnLoadingRefreshParameter);
          },
          msg::kColdStartFailedOnLoadingRefreshParameter2);
    }
    Key(
        line, "NB_LOG_FILES", done_[3], value,
        [&] {
          settings_.trace.fileCount = Narrow(value);
          if (start_)
            reporter_.Report(msg::kNbOfLogFile, kClass, nn_,
                             static_cast<int>(settings_.trace.fileCount));
        },
        start_ ? msg::kColdStartFailedOnLoadingNumberOfLog
               : msg::kUpdateLogInfoFromInitFileFailedOnLoadingNumberOfLog);
    Key(
        line, "LOG_PERIOD", done_[4], value,
        [&] {
          settings_.trace.periodMinutes = Narrow(value);
          if (start_)
            reporter_.Report(msg::kLogPeriod, kClass, nn_,
                             static_cast<int>(settings_.trace.periodMinutes));
        },
        start_ ? msg::kColdStartFailedOnLoadingLogPeriodParameter
               : msg::kUpdateLogInfoFromInitFileFailedOnLoadingLogPeriodParameter);
    Key(
        line, "LOG_ENABLED", done_[5], value,
        [&] {
          if (value != "Y" && value != "N")
            return Report(start_
                              ? msg::kColdStartFailedOnLoadingLogEnabledParameter
                              : msg::kUpdateLogInfoFromInitFileFailedOnLoadingLogEnabledParameter);
          settings_.trace.enabled = value == "Y";
          if (start_) reporter_.Report(msg::kLogEnabled, kClass, nn_, value.c_str());
        },
        start_ ? msg::kColdStartFailedOnLoadingLogEnabledParameter2
               : msg::kUpdateLogInfoFromInitFileFailedOnLoadingLogEnabledParameter2);
  }

  InitSettings Result() const { return settings_; }

 private:
  // Runs apply for the first line that has a value for the key and ignores later ones. A line
  // without brackets is reported but leaves the key open, so a correct line further down still
  // counts.
  template <typename Apply>
  void Key(const std::string& line, std::string_view key, bool& done, std::string& value,
           Apply apply, int noBracketsId) {
    if (done) return;
    switch (ValueOf(line, key, value)) {
      case Verdict::kNotThisKey:
      case Verdict::kNoEquals:
        return;
      case Verdict::kNoBrackets:
        Report(noBracketsId);
        return;
      case Verdict::kValue:
        // Set before apply, so a value that apply refuses uses up the key too, and a second line
        // with the same key is not read.
        done = true;
        apply();
        return;
    }
  }

  // Anything but "Y" or "N", the empty value included, is reported and leaves the option as it
  // was.
  void YesNo(const std::string& value, bool& option, int yes, int no, int failed) {
    if (value == "Y") {
      option = true;
      reporter_.Report(yes, kClass, nn_);
    } else if (value == "N") {
      option = false;
      reporter_.Report(no, kClass, nn_);
    } else {
      Report(failed);
    }
  }

  // Clamps to the range of uint16_t instead of wrapping: 70000 becomes 65535 and -5 becomes 0.
  // Text without a number also gives 0.
  static uint16_t Narrow(const std::string& value) {
    const long v = std::atol(value.c_str());
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
  }

  // Only refusals come this way.
  void Report(int id) {
    if (settings_.problemLines.empty() || settings_.problemLines.back() != number_)
      settings_.problemLines.push_back(number_);
    reporter_.Report(id, kClass, nn_);
  }

  frame::Reporter& reporter_;
  const int nn_;
  const bool start_;
  InitSettings settings_;
  bool done_[6] = {};
  int number_ = 0;
};

}  // namespace

InitSettings ParseInitFile(std::string_view content, frame::Reporter& reporter, int driverNumber,
                           InitFileUse use) {
  Reader reader(reporter, driverNumber, use);
  std::size_t start = 0;
  int number = 0;
  while (start < content.size()) {
    ++number;
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '$') continue;
    reader.Line(UpperCased(line), number);
  }
  return reader.Result();
}

// Only reports, with one message for each use; it neither reads nor sets a setting.
void ReportInitFileMissing(frame::Reporter& reporter, int driverNumber, InitFileUse use) {
  reporter.Report(use == InitFileUse::kColdStart
                      ? msg::kColdStartInitFileWasnTFoundDefaultDefinitions
                      : msg::kColdStartInitFileWasnTFoundDefaultDefinitions2,
                  kClass, driverNumber);
}

}  // namespace ey24
