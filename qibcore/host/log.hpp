// The host's log: one line per message on stderr with a priority, folded
// when the same line comes again and again. Values and command answers are
// data and go to stdout unfolded.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qibhost_program {

// syslog priorities, as journald and every log reader know them
enum Priority : int {
  kPrioErr = 3,
  kPrioWarning = 4,
  kPrioNotice = 5,
  kPrioInfo = 6,
  kPrioDebug = 7,
};

// "error", "warning", "notice", "info", "debug" or a digit 3 to 7.
std::optional<int> ParseLogLevel(std::string_view text);
const char* PriorityName(int priority);

// The drivers' message classes: 0 errors, 8 warnings, 32 information,
// 64 debugging; an unknown class is a notice.
int PriorityOfClass(int32_t msgClass);

struct LogLine {
  int priority = kPrioInfo;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// Folds runs of identical lines: the first is passed, the rest are counted
// and told as "last line repeated N times" once per interval, and when a
// different line ends the run. Pure: the caller gives the time.
class LineFolder {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LineFolder(Clock::duration interval) : interval_(interval) {}

  std::vector<LogLine> Feed(LogLine line, Clock::time_point now);
  // The count of a run whose interval has passed.
  std::vector<LogLine> Tick(Clock::time_point now);
  // Whatever run is still counted, at the end.
  std::vector<LogLine> Finish();

 private:
  std::optional<LogLine> Summary();

  Clock::duration interval_;
  std::optional<LogLine> last_;
  uint64_t repeats_ = 0;
  Clock::time_point since_{};
};

struct LogSettings {
  int level = kPrioInfo;    // lines above it are left out
  bool quiet = false;       // leaves out the host's own progress lines
  bool journal = false;     // "<N>" prefixes for journald
  bool timestamps = false;  // local time before each line
  std::chrono::steady_clock::duration foldInterval = std::chrono::seconds(10);
};

// journald's stream when stderr is it, time stamps when stderr is a terminal.
LogSettings DetectLogSettings();

class Logger {
 public:
  explicit Logger(LogSettings settings, std::FILE* err = stderr, std::FILE* out = stdout);

  void SetLevel(int level);
  void Log(int priority, std::string_view text);
  // the host's own progress lines, left out with --quiet
  void Progress(std::string_view text);
  void Error(std::string_view text) { Log(kPrioErr, text); }
  void Warning(std::string_view text) { Log(kPrioWarning, text); }
  // data lines on stdout
  void Out(std::string_view line);
  void Tick();
  void Finish();

 private:
  void Emit(const std::vector<LogLine>& lines);

  std::mutex mutex_;
  LogSettings settings_;
  std::FILE* err_;
  std::FILE* out_;
  LineFolder folder_;
};

}  // namespace qibhost_program
